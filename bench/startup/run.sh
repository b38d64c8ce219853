#!/usr/bin/env bash
# Cold start to a painted interface and resident memory: the launcher beside a bare WebKitGTK window
# showing the same embedded interface and Debian's Chromium opening it as an app window; then the
# launcher's memory while the stand-in game runs. Five runs each under Xvfb; medians and ratios.
#   bench/startup/run.sh [BUILD_DIR [BEFORE_LAUNCHER]]    (default: build; BEFORE_LAUNCHER adds a column)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
for tool in korva-launcher korva-xprobe korva-bench-floor Korva.exe; do
  [ -x "$build/$tool" ] || { echo "missing $build/$tool: build the project first" >&2; exit 1; }
done
site="ui/dist"
[ -f "$site/index.html" ] || site="src/host/placeholder"
extra=()
[ -n "${2:-}" ] && extra+=(--before "$2")
command -v WebKitWebDriver >/dev/null && extra+=(--driver "$(command -v WebKitWebDriver)" --game "$build/Korva.exe")
exec xvfb-run -a -s "-screen 0 1280x800x24" python3 bench/startup/startup.py \
  --launcher "$build/korva-launcher" --floor "$build/korva-bench-floor" --probe "$build/korva-xprobe" \
  --site "$site" --runs "${KORVA_BENCH_RUNS:-5}" "${extra[@]}"
