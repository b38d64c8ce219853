#!/usr/bin/env bash
# Builds the Windows core, korva-bridge.exe, the stand-in game Korva.exe and the core's suites with
# mingw-w64 into build-win/ (warnings as errors), then runs the suites under Wine, and last tests the
# launcher's installer and self-update swap. The libraries come from scripts/windows-deps.sh (built
# once per machine). The Wine prefix lives in build-win/wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KORVA_JOBS:-$(nproc)}

KORVA_WIN_DEPS=$(bash scripts/windows-deps.sh | tail -n 1)
export KORVA_WIN_DEPS

wine_dir=/usr/lib/wine
export PATH="$wine_dir:$PATH"
export WINEPREFIX="$PWD/build-win/wine"
export WINEARCH=win64
# Quiet, and no offer to install Wine's .NET and browser engine into the prefix; no menu entries on
# this machine for the shortcuts the installer's test makes.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"

# The window suites and the launcher's message box need a display; Wine's desktop takes its size
# from the display it first meets, so Xvfb comes before the Wine server.
if [ -z "${KORVA_WINDOWS_DISPLAY:-}" ]; then
  export KORVA_WINDOWS_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" "$@"
fi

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

# Without a WebView2 runtime (as under Wine) the launcher tells the player what is missing in a
# message box, records the panic in its start-up log and ends with the panic status.
no_runtime_check() {
  local launcher=$1 data
  data=$(mktemp -d "${TMPDIR:-/tmp}/korva-no-runtime.XXXXXX")
  # Wine sets LOCALAPPDATA from its prefix, whatever the environment says: the log is the prefix's.
  local log
  log="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/com.korva.launcher/logs/korva-launcher-startup.log"
  rm -f "$log"
  wine64 "$launcher" >"$data/out.txt" 2>&1 &
  local launcher_pid=$!
  wine64 build-win/korva-dialog-probe.exe Korva 60 >"$data/dialog.txt" ||
    { echo "windows-test: $launcher showed no message box" >&2; kill "$launcher_pid" 2>/dev/null; exit 1; }
  local status=0
  wait "$launcher_pid" || status=$?
  grep -q "Korva needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer." "$data/dialog.txt" &&
    grep -q "https://developer.microsoft.com/microsoft-edge/webview2/" "$data/dialog.txt" ||
    { echo "windows-test: the message box said:" >&2; cat "$data/dialog.txt" >&2; exit 1; }
  grep -q "process starting" "$log" &&
    grep -q "^error while running Korva launcher: the WebView2 runtime is not installed" "$log" ||
    { echo "windows-test: the start-up log lacks the panic:" >&2; cat "$log" >&2; exit 1; }
  [ "$status" -eq 101 ] || { echo "windows-test: $launcher ended with $status, not 101" >&2; exit 1; }
  rm -rf "$data"
  echo "windows-test: $launcher without a WebView2 runtime: message box, panic logged, status 101"
}
no_runtime_check build-win/korva-launcher.exe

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

# ---------------------------------------------------------------------------------------------------
# The installer and the self-update swap (scripts/windows-installer-test.sh): the per-user installer's
# silent install and uninstall, then a launcher replaced through the real updater and the stand-in
# service, and a failed update rolled back. The installed launcher gets the no-runtime check too.
# ---------------------------------------------------------------------------------------------------
export -f no_runtime_check
bash scripts/windows-installer-test.sh
