#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine: Debian packages only when missing, then npm ci.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libarchive-dev zlib1g-dev libsodium-dev libbrotli-dev
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth x11-utils dbus-daemon
  libcpp-httplib-dev minisign zip unzip curl time
  clang-format
  chromium fonts-dejavu-core iproute2
  python3
  nodejs npm
)

# The machine's own Node.js may not come from Debian; only ask apt for it when there is none at all.
if command -v node >/dev/null && command -v npm >/dev/null; then
  kept=()
  for p in "${packages[@]}"; do
    case $p in nodejs | npm) ;; *) kept+=("$p") ;; esac
  done
  packages=("${kept[@]}")
fi
source scripts/packages.sh
install_missing "${packages[@]}"

# The interface's build tools and the service need Node.js 20.19 or newer (Debian 12's own nodejs is 18).
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "setup: Node.js $(node --version) is too old; install Node.js 20.19 or newer (https://nodejs.org) and run this again" >&2
  exit 1
fi

if [ -f package-lock.json ]; then
  # Reinstall only when the lock file changed since the last install.
  stamp=node_modules/.korva-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund
    cp package-lock.json "$stamp"
  fi
fi

# The development key pair that signs launcher updates (made once).
bash scripts/dev-keys.sh
