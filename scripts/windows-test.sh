#!/usr/bin/env bash
# Builds the Windows core, korva-bridge.exe, the stand-in game Korva.exe and the core's suites with
# mingw-w64 into build-win/ (warnings as errors), then runs the suites under Wine. The libraries come
# from scripts/windows-deps.sh (built once per machine). The Wine prefix lives in build-win/wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KORVA_JOBS:-$(nproc)}

KORVA_WIN_DEPS=$(bash scripts/windows-deps.sh | tail -n 1)
export KORVA_WIN_DEPS

wine_dir=/usr/lib/wine
export PATH="$wine_dir:$PATH"
export WINEPREFIX="$PWD/build-win/wine"
export WINEARCH=win64
# Quiet, and no offer to install Wine's .NET and browser engine into the prefix.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
mkdir -p "$WINEPREFIX"

# Wine's background services must not start from inside a test: they would inherit the test's output
# pipe and keep ctest waiting. Start the server for the whole run, boot the prefix once, stop at the end.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
start=$SECONDS
wine64 wineboot -i >/dev/null 2>&1 </dev/null
echo "windows-test: Wine prefix ready in $((SECONDS - start)) s"

# Test discovery runs the suites under Wine at build time, so the server is up before the build.
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

# korva-bridge.exe installs the stand-in service's release, whose game is the Windows stand-in, and
# the installed Korva.exe runs: the Windows HTTP client, digest, unpacker and swap end to end.
if [ -d devservice ] && [ -d node_modules ]; then
  smoke=$(mktemp -d "${TMPDIR:-/tmp}/korva-win-smoke.XXXXXX")
  service_pid=""
  stop_smoke() {
    [ -n "$service_pid" ] && kill -- "-$service_pid" 2>/dev/null || true
    rm -rf "$smoke"
    wineserver -k 2>/dev/null || true
  }
  trap stop_smoke EXIT
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  setsid npm run -s devservice -- --port "$port" --data "$smoke/service" --game-binary build-win/Korva.exe \
    >build-win/devservice.log 2>&1 &
  service_pid=$!
  api="http://127.0.0.1:$port/api"
  for _ in $(seq 1 120); do
    curl -fs "$api/releases/latest" >"$smoke/manifest.json" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || { cat build-win/devservice.log >&2; exit 1; }
    sleep 0.5
  done
  python3 -c 'import json, sys; print(json.dumps({"manifest": json.load(open(sys.argv[1]))}))' \
    "$smoke/manifest.json" >"$smoke/args.json"
  export KORVA_LOCAL_APP_DATA="Z:$smoke/data"
  wine64 build-win/korva-bridge.exe install_game_update - <"$smoke/args.json" >"$smoke/answer.json"
  echo "windows-test: korva-bridge.exe install_game_update answered $(cat "$smoke/answer.json")"
  game="$smoke/data/com.korva.launcher/game/Korva.exe"
  [ -f "$game" ] || { echo "windows-test: the installed game is missing at $game" >&2; exit 1; }
  wine64 build-win/korva-bridge.exe install_game_update - <"$smoke/args.json" >/dev/null
  grep -q "game already installed" "$smoke/data/com.korva.launcher/logs/korva-launcher.log" ||
    { echo "windows-test: the second install did not answer from the marker" >&2; exit 1; }
  echo "windows-test: the stand-in service's release installs under Wine"
fi
