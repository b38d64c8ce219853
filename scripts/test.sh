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
# A whole run also sets the machine up first (scripts/setup.sh), builds the Windows libraries in the
# background from the start, and runs the journeys (from the native tests on) and the web suites
# (from the sanitizer builds on) in the background too.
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
phase() {
  local now
  children_cpu
  now=$cpu
  if [ -n "$phase_name" ]; then
    timings+=("$(printf '%5ss %6ss  %s' $((SECONDS - phase_start)) $((now - phase_cpu)) "$phase_name")")
  fi
  phase_name="$1"
  phase_start=$SECONDS
  phase_cpu=$now
  [ -n "$1" ] && echo "== $1"
  return 0
}
# A background job runs in a session of its own, detached from this shell (so its CPU is not counted
# in the phase it happens to end in, but on a line of its own), and leaves its time and exit status in
# files beside its log.
declare -A bg_pid bg_log
background_cpu=0
start_background() {  # NAME LOG COMMAND...
  local name=$1 log=$2
  shift 2
  rm -f "$log.pid" "$log.status" "$log.time"
  setsid -f bash -c 'echo $$ >"$1.pid"; TIMEFORMAT="%R %U %S"; status=0
    { time "${@:2}" >"$1" 2>&1; } 2>"$1.time" || status=$?
    echo "$status" >"$1.status"' _ "$log" "$@" </dev/null
  until [ -s "$log.pid" ]; do sleep 0.1; done
  bg_pid[$name]=$(cat "$log.pid")
  bg_log[$name]=$log
}
finish_background() {  # NAME LABEL: waits, records its line, returns its status
  local name=$1 label=$2 log=${bg_log[$1]} status job_wall job_cpu
  until [ -s "$log.status" ]; do sleep 1; done
  status=$(cat "$log.status")
  read -r job_wall job_cpu < <(awk '{ printf "%d %d", $1, $2 + $3 }' "$log.time")
  background_cpu=$((background_cpu + job_cpu))
  unset "bg_pid[$name]"
  timings+=("$(printf '%5ss %6ss  %s' "$job_wall" "$job_cpu" "$label")")
  return "$status"
}
need_background() {  # NAME LABEL WHAT: like finish_background, and a failure ends the run with its log
  local log=${bg_log[$1]}
  if ! finish_background "$1" "$2"; then
    cat "$log" >&2
    echo "$3 failed; the output is above and in $log" >&2
    exit 1
  fi
  cat "$log"
}
stop_background() {
  local pid
  for pid in "${bg_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap stop_background EXIT

if [ "$whole" = 1 ]; then
  phase "setup: npm ci and the static checks' tools, the Debian packages beside them"
  # The static checks need only Node.js, the modules and clang-format; the rest of the packages
  # download and unpack in the background meanwhile (apt waits on the network and the disk).
  ready=1
  for tool in node npm clang-format g++ make python3; do command -v "$tool" >/dev/null || ready=0; done
  [ "$ready" = 1 ] || bash scripts/setup.sh static
  start_background packages build/setup-packages.log bash scripts/setup.sh packages
  bash scripts/setup.sh node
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
  phase "setup: the Debian packages (waiting for them), the development keys"
  need_background packages "Debian packages and source entries (in the background from the start)" \
    "installing the Debian packages"
  bash scripts/setup.sh keys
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

# The Vitest suites need no native build; in a whole run they go on, on one worker, in the gaps the
# sanitizer and Windows builds leave (a unity unit or a link that holds one core, a suite that waits).
if wants web && [ "$whole" = 1 ]; then
  echo "== web suites (Vitest: interface, stand-in service), in the background (log: build/web-tests.log)"
  start_background web build/web-tests.log npm test -w ui -w devservice -- --maxWorkers=1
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
    need_background deps "Windows libraries (in the background from the start)" "building the libraries for Windows"
  fi
  phase "Windows build (mingw-w64, warnings as errors) and its suites under Wine"
  bash scripts/windows-test.sh
fi

if wants web && [ "$whole" = 0 ]; then
  phase "web suites (Vitest: interface, stand-in service)"
  npm test -w ui -w devservice
fi
phase ""

web_status=0
if [ -n "${bg_pid[web]:-}" ]; then
  echo "== web suites (waiting for them to end)"
  finish_background web "web suites (in the background from the sanitizer builds on)" || web_status=$?
  cat build/web-tests.log
fi

e2e_status=0
if [ -n "${bg_pid[e2e]:-}" ]; then
  echo "== end-to-end journeys (waiting for them to end)"
  finish_background e2e "end-to-end journeys (in the background from the native tests on)" || e2e_status=$?
  cat build/e2e-tests.log
fi

echo "== time per phase (wall, CPU)"
printf '%s\n' "${timings[@]}"
children_cpu
printf '%5ss %6ss  %s\n' "$SECONDS" $((cpu + background_cpu)) "in all"
if [ "$web_status" -ne 0 ]; then
  echo "the web suites failed (exit $web_status); their output is above and in build/web-tests.log" >&2
fi
if [ "$e2e_status" -ne 0 ]; then
  echo "the end-to-end journeys failed (exit $e2e_status); their output is above and in build/e2e-tests.log" >&2
fi
[ "$web_status" -eq 0 ] && [ "$e2e_status" -eq 0 ]
