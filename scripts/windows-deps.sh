#!/usr/bin/env bash
# Builds the libraries the Windows core links against, for 64-bit Windows with Debian's mingw-w64,
# from the very source packages of the versions Debian ships for Linux: libsodium, libarchive (with the
# zlib of libz-mingw-w64-dev), libcurl (Schannel, HTTP only), Brotli and GoogleTest, all static; the
# header-only nlohmann-json and cpp-httplib are copied beside them. (SHA-256 is the system's own on
# Windows, so OpenSSL is not needed.)
#
# The result is a prefix outside the checkout, named after the package versions and the compiler:
#   ${XDG_CACHE_HOME:-~/.cache}/korva/win-deps/<key>
# so every clone on a machine shares one build, and only a new machine (or a new version) pays for it.
# Each library leaves a stamp naming its recipe below; a changed recipe rebuilds that library only.
# Prints the prefix on its last line. The cross compiler, Wine, the autotools and the deb-src entry
# this needs come from scripts/setup.sh; this script installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${KORVA_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

source scripts/packages.sh
require_installed windows >&2

# The Linux packages name the versions whose sources we build.
sources=(libsodium-dev libarchive-dev libcurl4-openssl-dev libbrotli-dev googletest libcpp-httplib-dev)
versions=$(dpkg-query -W -f='${source:Package}=${source:Version}\n' "${sources[@]}" | sort -u)
compiler=$($triple-g++-posix -dumpfullversion)
key=$( { echo "$versions"; echo "mingw-gcc=$compiler"; } | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/korva/win-deps
prefix=$cache/$key
version_of() { echo "$versions" | sed -n "s/^$1=//p"; }

toolchain=$root/cmake/mingw-w64-x86_64.cmake
cmake_cross=(-G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
             -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triple" -DCMAKE_CROSSCOMPILING_EMULATOR=)
zlib_args=(-DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include)

# GoogleTest, from the sources Debian's googletest package keeps under /usr/src.
build_googletest() {
  cmake -S /usr/src/googletest -B "$work/gtest" "${cmake_cross[@]}" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$work/gtest" -j "$jobs" >/dev/null
  cmake --install "$work/gtest" >/dev/null
}

# Brotli (the interface assets are stored compressed).
build_brotli() {
  local src
  src=$(fetch brotli "$(version_of brotli)")
  cmake -S "$src" -B "$work/brotli-build" "${cmake_cross[@]}" -DBROTLI_DISABLE_TESTS=ON >/dev/null
  cmake --build "$work/brotli-build" -j "$jobs" >/dev/null
  cmake --install "$work/brotli-build" >/dev/null
}

# libsodium (update signatures): the minimal build has every call the launcher makes.
build_libsodium() {
  local src
  src=$(fetch libsodium "$(version_of libsodium)")
  (cd "$src" &&
    { [ -x configure ] || autoreconf -fi >/dev/null 2>&1; } &&
    ./configure -q --host=$triple --prefix="$prefix" --disable-shared --enable-static --enable-minimal \
      --disable-dependency-tracking CC=$triple-gcc-posix >/dev/null &&
    make -s -j "$jobs" >/dev/null 2>&1 && make -s install >/dev/null)
}

# libarchive: zip and tar.gz through zlib; nothing else. Only the static library is built (its CMake
# would compile every source twice, for the DLL too).
build_libarchive() {
  local src
  src=$(fetch libarchive "$(version_of libarchive)")
  cmake -S "$src" -B "$work/archive-build" "${cmake_cross[@]}" "${zlib_args[@]}" \
    -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_LZ4=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LZO=OFF -DENABLE_CNG=ON -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
    -DENABLE_WERROR=OFF >/dev/null
  cmake --build "$work/archive-build" -j "$jobs" --target archive_static >/dev/null
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$prefix/include/"
  cp "$work/archive-build/libarchive/libarchive_static.a" "$prefix/lib/"
}

# libcurl: HTTP only, the system's TLS (Schannel) and certificate store.
build_libcurl() {
  local src
  src=$(fetch curl "$(version_of curl)")
  cmake -S "$src" -B "$work/curl-build" "${cmake_cross[@]}" "${zlib_args[@]}" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
  cmake --build "$work/curl-build" -j "$jobs" >/dev/null
  cmake --install "$work/curl-build" >/dev/null
}

# nlohmann-json is headers only: the Linux package's headers and CMake files serve as they are.
build_nlohmann_json() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

# cpp-httplib (the tests' loopback server): Debian's package splits the header around a Linux
# library, so take the single header from its source package.
build_cpp_httplib() {
  local src
  src=$(fetch cpp-httplib "$(version_of cpp-httplib)")
  mkdir -p "$prefix/include"
  cp "$src/httplib.h" "$prefix/include/"
}

steps=(googletest brotli libsodium libarchive libcurl nlohmann_json cpp_httplib)
stamp_of() { echo "$prefix/.built-$1-$(declare -f "build_$1" | sha256sum | cut -c1-12)"; }
pending=()
for step in "${steps[@]}"; do
  [ -f "$(stamp_of "$step")" ] || pending+=("$step")
done
if [ "${#pending[@]}" -eq 0 ]; then
  echo "$prefix"
  exit 0
fi

echo "windows-deps: building ${pending[*]} into $prefix (once per machine and version set)" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/korva-win-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Prefixes of other version sets go; a new set is built whole.
for old in "$cache"/*/; do
  [ -d "$old" ] && [ "${old%/}" != "$prefix" ] && rm -rf "$old"
done
mkdir -p "$prefix"

if ! apt-get source --print-uris libsodium >/dev/null 2>&1; then
  echo "windows-deps: apt has no source entries; run scripts/setup.sh, which adds them" >&2
  exit 1
fi

fetch() {  # fetch SOURCE-PACKAGE VERSION -> prints the unpacked folder
  # The version the Linux package was built from, else the nearest the archive still serves (a
  # mirror may hold a security update's binaries before its sources).
  local candidates version dir
  candidates=$( { echo "$2"; apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -Vr; } | awk '!seen[$0]++')
  for version in $candidates; do
    dir=$work/src-$1-$version
    mkdir -p "$dir"
    if (cd "$dir" && apt-get source -qq --only-source "$1=$version" >/dev/null 2>&1); then
      [ "$version" = "$2" ] || echo "windows-deps: $1 $2 has no sources here; building $version" >&2
      find "$dir" -maxdepth 1 -mindepth 1 -type d | head -n 1
      return 0
    fi
  done
  echo "windows-deps: no sources of $1 could be fetched" >&2
  return 1
}
TIMEFORMAT="%R s (%U s user, %S s system)"
for step in "${pending[@]}"; do
  rm -f "$prefix/.built-$step-"*
  { time "build_$step" 2>&3; } 3>&2 2>"$work/time-$step"
  touch "$(stamp_of "$step")"
  echo "windows-deps: $step built in $(cat "$work/time-$step")" >&2
done
echo "$prefix"
