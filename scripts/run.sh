#!/usr/bin/env bash
# Builds the launcher and what it needs, then starts it against the stand-in service.
# Without a display it runs under Xvfb, saves a screenshot after a few seconds, says where, and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

if [ -f ui/package.json ]; then
  echo "== interface build"
  npm run build -w ui
fi
echo "== native build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

service_pid=""
launcher_pid=""
stop_all() {
  # Only what this script started, by its own process ids.
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill -- "-$service_pid" 2>/dev/null || true
}
trap stop_all EXIT INT TERM

service_up() { curl -fs -o /dev/null "http://127.0.0.1:8790/api/releases/latest?platform=linux"; }
if [ -d devservice ] && service_up; then
  echo "== a service already answers on http://127.0.0.1:8790/api; using it"
elif [ -d devservice ]; then
  echo "== stand-in service on http://127.0.0.1:8790/api (log: build/devservice.log)"
  setsid npm run devservice -- --port 8790 --data .devservice-data --game-speed 0 >build/devservice.log 2>&1 &
  service_pid=$!
  # The first start packs the game release, which takes a while on a busy machine.
  for _ in $(seq 1 300); do
    service_up && break
    kill -0 "$service_pid" 2>/dev/null || { echo "the stand-in service stopped; see build/devservice.log" >&2; exit 1; }
    sleep 0.2
  done
  service_up || { echo "the stand-in service did not answer within a minute; see build/devservice.log" >&2; exit 1; }
fi
[ -d devservice ] && echo "== sign in as demo@korva.test with the password ${KORVA_DEMO_PASSWORD:-korva-demo} (more players in the README)"

if [ -n "${DISPLAY:-}" ]; then
  echo "== starting build/korva-launcher (close the window to stop)"
  build/korva-launcher &
  launcher_pid=$!
  wait "$launcher_pid" || true
  launcher_pid=""
  exit 0
fi

shot="$PWD/build/screenshots/korva-launcher.png"
mkdir -p "$(dirname "$shot")"
rm -f "$shot"
echo "== no display: starting build/korva-launcher under Xvfb"
# Inside Xvfb: start the launcher, wait for its first paint (slow on a busy machine), give the
# interface a few seconds more, photograph the screen, stop it.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  build/korva-launcher &
  pid=$!
  build/korva-xprobe wait-painted 60000 >/dev/null || echo "the window did not paint within a minute" >&2
  sleep "${KORVA_SCREENSHOT_DELAY:-5}"
  build/korva-xprobe shot "$1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' run-launcher "$shot"
if [ -f "$shot" ]; then
  echo "Screenshot of the launcher window: $shot"
else
  echo "No screenshot was taken" >&2
  exit 1
fi
