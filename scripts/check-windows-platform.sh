#!/usr/bin/env bash
# Cross-compiles the platform layer (the Win32 files and the portable ones beside them) with
# Debian's mingw-w64 into build-win-platform/, warnings as errors, and links a program that calls
# every entry point. Installs the cross compiler when it is missing. Nothing runs under Wine here.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends g++-mingw-w64-x86-64-posix
fi

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S tools/windows-platform -B build-win-platform "${generator[@]}" \
  --toolchain "$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-win-platform -j "${KORVA_JOBS:-2}"
echo "Windows platform layer built: build-win-platform/libkorva_core.a and build-win-platform/korva-platform-check.exe"
