#!/usr/bin/env bash
# Runs every test suite: native (plain and ASan/UBSan builds, the threaded suites under TSan, through
# ctest), a release build of the launcher, the Windows build's suites under Wine, and the web side.
set -euo pipefail
cd "$(dirname "$0")/.."

# How long each phase took, printed at the end.
timings=()
phase_name=""
phase_start=$SECONDS
phase() {
  [ -n "$phase_name" ] && timings+=("$(printf '%5ss  %s' $((SECONDS - phase_start)) "$phase_name")")
  phase_name="$1"
  phase_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

phase "setup"
bash scripts/setup.sh

jobs=$(nproc)
mkdir -p build

# The libraries for the Windows build (built once per machine, then cached) build in the background
# meanwhile, filling the gaps the other phases leave on the two cores.
deps_log=build/windows-deps.log
setsid bash scripts/windows-deps.sh >"$deps_log" 2>&1 &
deps_pid=$!
web_pid=""
stop_background() {
  [ -n "$web_pid" ] && kill -- "-$web_pid" 2>/dev/null
  [ -n "$deps_pid" ] && kill -- "-$deps_pid" 2>/dev/null
  return 0
}
trap stop_background EXIT
# Style first: it fails in seconds where a build takes minutes.
phase "style checks (clang-format, Prettier)"
bash scripts/format-check.sh
npm run format:check -w ui

# The native host embeds the interface's build output, so build it first.
if [ -f ui/package.json ]; then
  phase "interface build"
  npm run build -w ui
fi
phase "native build (warnings as errors)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
phase "native tests"
ctest --preset default -j "$jobs"

# The end-to-end journeys need only the build above, use their own free ports and data folders and
# mostly wait on the stand-in game and polls, so they run while the later builds compile.
web_log=build/e2e-tests.log
web_start=$SECONDS
if [ -f e2e/package.json ]; then
  echo "== end-to-end journeys, in the background (log: $web_log)"
  setsid npm test -w e2e >"$web_log" 2>&1 &
  web_pid=$!
fi

# What a packager builds: -O3 must stay warning-free too (GCC warns differently when it inlines more).
phase "native release build (warnings as errors)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

phase "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

# The threaded suites (installer lock, executor, progress, dispatch) under ThreadSanitizer; the tsan
# presets build only their two test programs and run only those suites.
phase "threaded suites under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# The Windows core, korva-bridge.exe and the stand-in game cross-built with mingw-w64, and the core's
# suites run under Wine.
phase "Windows libraries (waiting for the background build; log: $deps_log)"
deps_status=0
wait "$deps_pid" || deps_status=$?
deps_pid=""
if [ "$deps_status" -ne 0 ]; then
  cat "$deps_log" >&2
  echo "building the libraries for Windows failed; the output is above and in $deps_log" >&2
  exit 1
fi
cat "$deps_log"
phase "Windows build (mingw-w64, warnings as errors) and its suites under Wine"
bash scripts/windows-test.sh

# The unit suites of the web side (every workspace but e2e), once the compilers are done.
if [ -f package-lock.json ]; then
  phase "web tests"
  npm run lint -w ui
  npm test -w ui -w contracts -w devservice --if-present
fi
phase ""

web_status=0
if [ -n "$web_pid" ]; then
  echo "== end-to-end journeys (waiting for them to end)"
  wait "$web_pid" || web_status=$?
  web_pid=""
  timings+=("$(printf '%5ss  %s' $((SECONDS - web_start)) "end-to-end journeys (in the background from the native tests on)")")
  cat "$web_log"
fi

echo "== time per phase"
printf '%s\n' "${timings[@]}"
printf '%5ss  %s\n' "$SECONDS" "in all"
if [ "$web_status" -ne 0 ]; then
  echo "the end-to-end journeys failed (exit $web_status); their output is above and in $web_log" >&2
  exit "$web_status"
fi
