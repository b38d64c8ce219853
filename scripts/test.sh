#!/usr/bin/env bash
# Runs every test suite: native (plain and ASan/UBSan builds, through ctest) and the web side.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# The native host embeds the interface's build output, so build it first.
if [ -f ui/package.json ]; then
  echo "== interface build"
  npm run build -w ui
fi
echo "== native build (warnings as errors)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
echo "== native tests"
ctest --preset default -j "$jobs"

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

if [ -f package-lock.json ]; then
  echo "== web tests"
  npm test
fi
