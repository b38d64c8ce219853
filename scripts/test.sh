#!/usr/bin/env bash
# Runs every check and test suite, cheapest first. With --only PHASE (repeatable) it runs just those
# phases, in the order below, on a machine that setup already prepared; --list names the phases.
#   static    clang-format, Prettier, ESLint, tsc of every workspace, the include fence
#   native    the interface build, the native build (-O3 as players get it, warnings as errors), ctest
#   e2e       the player journeys (Chromium and the real window); needs the native build
#   asan      the native suites under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      the threaded suites under ThreadSanitizer
#   windows   the mingw-w64 build and its suites under Wine (the libraries are built once per machine)
#   web       the Vitest suites of the interface and the stand-in service
# A whole run also sets the machine up first (scripts/setup.sh), runs the journeys in the background
# from the native tests on and builds the Windows libraries in the background from the start.
set -euo pipefail
cd "$(dirname "$0")/.."

all_phases=(static native e2e asan tsan windows web)
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --only)
      [ $# -ge 2 ] || { echo "test.sh: --only needs a phase: ${all_phases[*]}" >&2; exit 2; }
      [[ " ${all_phases[*]} " == *" $2 "* ]] || { echo "test.sh: no phase '$2'; the phases: ${all_phases[*]}" >&2; exit 2; }
      only+=("$2")
      shift 2
      ;;
    --list) printf '%s\n' "${all_phases[@]}"; exit 0 ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown argument '$1' (--only PHASE, --list)" >&2; exit 2 ;;
  esac
done
whole=$([ "${#only[@]}" -eq 0 ] && echo 1 || echo 0)
wants() { [ "$whole" = 1 ] || [[ " ${only[*]} " == *" $1 "* ]]; }

jobs=$(nproc)
mkdir -p build

# The time of every phase, wall and CPU (this script's children), printed at the end.
timings=()
phase_name=""
phase_start=$SECONDS
phase_cpu=0
times_file=build/.test-times
cpu=0
children_cpu() {  # sets cpu to the CPU seconds of every child reaped so far (times runs in this shell)
  times >"$times_file"
  cpu=$(tail -n 1 "$times_file" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
}
background_cpu=0  # CPU of background jobs reaped during the phase: they have lines of their own
phase() {
  local now
  children_cpu
  now=$cpu
  if [ -n "$phase_name" ]; then
    timings+=("$(printf '%5ss %6ss  %s' $((SECONDS - phase_start)) $((now - phase_cpu - background_cpu)) "$phase_name")")
  fi
  phase_name="$1"
  phase_start=$SECONDS
  phase_cpu=$now
  background_cpu=0
  [ -n "$1" ] && echo "== $1"
  return 0
}
# Starts a background job; finish_background later waits for it and records its line.
declare -A bg_pid bg_start bg_log
start_background() {  # NAME LOG COMMAND...
  local name=$1 log=$2
  shift 2
  setsid "$@" >"$log" 2>&1 &
  bg_pid[$name]=$!
  bg_start[$name]=$SECONDS
  bg_log[$name]=$log
}
finish_background() {  # NAME LABEL: waits, records its line, returns its status
  local name=$1 label=$2 status=0 before after
  children_cpu
  before=$cpu
  wait "${bg_pid[$name]}" || status=$?
  children_cpu
  after=$cpu
  unset "bg_pid[$name]"
  background_cpu=$((background_cpu + after - before))
  timings+=("$(printf '%5ss %6ss  %s' $((SECONDS - bg_start[$name])) $((after - before)) "$label")")
  return "$status"
}
stop_background() {
  local pid
  for pid in "${bg_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap stop_background EXIT

if [ "$whole" = 1 ]; then
  # Only what the static checks need comes first (seconds), so a style or type fault shows at once.
  phase "setup for the static checks"
  bash scripts/setup.sh static
fi

if wants static; then
  phase "static checks (clang-format, Prettier, ESLint, tsc, the include fence)"
  bash scripts/format-check.sh
  cmake -DKORVA_SOURCE_DIR="$PWD" -P cmake/include_fence.cmake
  echo "include fence: no include climbs out of its folder"
  # Prettier with ESLint, and the type checks, side by side: each is one process on one core.
  npm run -s format:check -w ui >build/static-style.log 2>&1 && npm run -s lint -w ui >>build/static-style.log 2>&1 &
  style_pid=$!
  types_status=0
  npm run -s typecheck -w ui -w contracts -w devservice || types_status=$?
  style_status=0
  wait "$style_pid" || style_status=$?
  cat build/static-style.log
  if [ "$types_status" -ne 0 ] || [ "$style_status" -ne 0 ]; then
    echo "static checks failed: the output is above" >&2
    exit 1
  fi
fi

if [ "$whole" = 1 ]; then
  phase "setup (Debian packages, source entries, npm ci, development keys)"
  bash scripts/setup.sh
  # The libraries for the Windows build (built once per machine, then cached) build in the
  # background meanwhile, filling the gaps the other phases leave on the cores.
  start_background deps build/windows-deps.log bash scripts/windows-deps.sh
fi

if wants native; then
  # The native host embeds the interface's build output, so build it first.
  phase "interface build"
  npm run -s build -w ui
  phase "native build (-O3, warnings as errors) and its suites"
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs"
  ctest --preset default -j "$jobs"
fi

# The journeys need only the build above, use their own free ports and data folders and mostly wait
# on the stand-in game and polls, so in a whole run they go on while the later builds compile.
if wants e2e; then
  if [ "$whole" = 1 ]; then
    echo "== end-to-end journeys, in the background (log: build/e2e-tests.log)"
    start_background e2e build/e2e-tests.log npm test -w e2e
  else
    phase "end-to-end journeys"
    npm test -w e2e
  fi
fi

if wants asan; then
  phase "native suites under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"
fi

if wants tsan; then
  # The tsan presets build only the two test programs that hold the threaded suites and run only those.
  phase "threaded suites under ThreadSanitizer"
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  ctest --preset tsan -j "$jobs"
fi

if wants windows; then
  if [ -n "${bg_pid[deps]:-}" ]; then
    phase "Windows libraries (waiting for the background build; log: build/windows-deps.log)"
    if ! finish_background deps "Windows libraries (in the background from the start)"; then
      cat build/windows-deps.log >&2
      echo "building the libraries for Windows failed; the output is above and in build/windows-deps.log" >&2
      exit 1
    fi
    cat build/windows-deps.log
  fi
  phase "Windows build (mingw-w64, warnings as errors) and its suites under Wine"
  bash scripts/windows-test.sh
fi

if wants web; then
  phase "web suites (Vitest: interface, stand-in service)"
  npm test -w ui -w devservice
fi
phase ""

e2e_status=0
if [ -n "${bg_pid[e2e]:-}" ]; then
  echo "== end-to-end journeys (waiting for them to end)"
  finish_background e2e "end-to-end journeys (in the background from the native tests on)" || e2e_status=$?
  cat build/e2e-tests.log
fi

echo "== time per phase (wall, CPU)"
printf '%s\n' "${timings[@]}"
children_cpu
printf '%5ss %6ss  %s\n' "$SECONDS" "$cpu" "in all"
if [ "$e2e_status" -ne 0 ]; then
  echo "the end-to-end journeys failed (exit $e2e_status); their output is above and in build/e2e-tests.log" >&2
  exit "$e2e_status"
fi
