#!/usr/bin/env bash
# Builds the launcher and what it needs, then starts it against the stand-in service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
echo "Built build/korva-bridge and the stand-in game client build/Korva.exe."
echo "The launcher window is not part of this build yet; try a command through the bridge:"
echo "  build/korva-bridge launcher_log_path"
build/korva-bridge launcher_log_path
