#!/usr/bin/env bash
# Cold start to a painted interface and resident memory: the launcher beside Debian's Chromium
# opening the same built interface as an app window. Five runs each under Xvfb; medians and ratios.
#   bench/startup/run.sh [BUILD_DIR]    (default: build; needs korva-launcher and korva-xprobe there)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
for tool in korva-launcher korva-xprobe; do
  [ -x "$build/$tool" ] || { echo "missing $build/$tool: build the project first" >&2; exit 1; }
done
site="ui/dist"
[ -f "$site/index.html" ] || site="src/host/placeholder"
exec xvfb-run -a -s "-screen 0 1280x800x24" python3 bench/startup/startup.py \
  --launcher "$build/korva-launcher" --probe "$build/korva-xprobe" --site "$site" --runs "${KORVA_BENCH_RUNS:-5}"
