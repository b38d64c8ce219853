# Sourced by the setup scripts: the Debian packages each part of the work needs, by group, and the
# helpers that install them (setup.sh) or check for them (the scripts that only use them).
declare -A korva_packages=(
  # The static checks: clang-format 14 (Prettier, ESLint and tsc come with npm ci, which compiles the
  # service's SQLite binding).
  [static]="clang-format build-essential python3"
  # The native build and its suites (the keyring's suite runs a keyring daemon on a private session bus).
  [build]="build-essential cmake ninja-build pkg-config git ca-certificates libgtest-dev libgmock-dev
    nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libarchive-dev zlib1g-dev libsodium-dev libbrotli-dev
    libwebkit2gtk-4.1-dev libsecret-1-dev libcpp-httplib-dev minisign zip unzip curl time python3
    gnome-keyring dbus-daemon"
  # The window and the journeys: a display, the WebDriver of the web view, a browser, a keyring of their own.
  [window]="webkit2gtk-driver xvfb xauth x11-utils dbus-daemon dbus-bin gnome-keyring chromium fonts-dejavu-core iproute2"
  # The Windows build: the cross compiler, Wine, what builds the libraries from Debian's sources, and
  # NSIS for the installer.
  [windows]="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 autoconf automake libtool dpkg-dev googletest nsis"
)

missing_packages() {  # missing_packages PACKAGE... prints those not installed
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing PACKAGE... asks apt for those Debian packages that are not installed yet (nothing
# when all are).
install_missing() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "installing ${missing[*]}" >&2
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# require_installed GROUP... fails with a hint when a package of those groups is missing.
require_installed() {
  local group missing=()
  for group in "$@"; do
    # shellcheck disable=SC2086
    mapfile -t -O "${#missing[@]}" missing < <(missing_packages ${korva_packages[$group]})
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "missing Debian packages: ${missing[*]}; scripts/setup.sh installs them" >&2
  return 1
}

# apt-get source (the Windows libraries are built from Debian's own sources) needs a deb-src entry;
# add one for the distribution this machine runs when it has none.
add_source_entries() {
  apt-get source --print-uris libsodium >/dev/null 2>&1 && return 0
  local list=/etc/apt/sources.list.d/korva-deb-src.sources
  echo "setup: adding the source entries of this machine's distribution ($list)" >&2
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/korva-deb-src.list >/dev/null
  fi
  as_root apt-get update -qq
}
