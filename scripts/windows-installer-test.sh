#!/usr/bin/env bash
# The launcher's Windows installer and its self-update swap under Wine; scripts/windows-test.sh runs
# it last, after the Windows build (it can also run alone after one). Three parts:
#   1. the installer (scripts/windows-installer.sh) installs silently into the per-user programs
#      folder with its shortcut and uninstaller entry, the installed launcher starts, and a silent
#      uninstall removes all of it but the player's data;
#   2. the swap: a stand-in launcher (korva_update_swap_probe.exe, installed as korva-launcher.exe)
#      updates itself through the real updater from the stand-in service, whose package is an
#      installer built here; the new file waits beside the old until the old exits, the new one
#      starts and removes the old;
#   3. a failed swap (the new launcher cannot start) puts the old launcher back and starts it;
#   4. an ordinary install over a running launcher moves its file aside.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${WINEPREFIX:-}" ]; then
  # Run alone: the same prefix and settings as scripts/windows-test.sh, and a server for this run.
  export PATH="/usr/lib/wine:$PATH" WINEPREFIX="$PWD/build-win/wine" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wine64 wineboot -i >/dev/null 2>&1 </dev/null
fi
# The prefix's own per-user folders, not a test's moved data folder.
unset KORVA_LOCAL_APP_DATA
started=$SECONDS
fail() {
  echo "windows-installer-test: $*" >&2
  exit 1
}

# The installed launcher starts far enough to give the no-runtime message ($1: the installed
# korva-launcher.exe). scripts/windows-test.sh hands over its check of the built launcher,
# no_runtime_check, which needs its display; run alone, this script skips the start.
installed_launcher_check() {
  if declare -F no_runtime_check >/dev/null; then
    # As after a swap: the launcher removes the kept files first thing, runtime or not.
    local folder
    folder=$(dirname "$1")
    cp "$1" "$1.old"
    cp "$folder/WebView2Loader.dll" "$folder/WebView2Loader.dll.old"
    no_runtime_check "$1"
    [ ! -e "$1.old" ] && [ ! -e "$folder/WebView2Loader.dll.old" ] ||
      fail "the installed launcher did not remove the files a swap kept: $(ls "$folder")"
  else
    echo "windows-installer-test: no no_runtime_check (run alone); the installed launcher is not started"
  fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/korva-win-installer.XXXXXX")
service_pid=""
stop_installer_tests() {
  [ -n "$service_pid" ] && kill -- "-$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
previous_exit=$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT$/\1/")
trap "stop_installer_tests; $previous_exit" EXIT

win_text() { wine64 cmd /c "echo $1" </dev/null | tr -d '\r'; }
unix_path() { wine64 winepath -u "$1" </dev/null 2>/dev/null | tr -d '\r' | sed 's:/$::'; }
local_app_data_win=$(win_text '%LOCALAPPDATA%')
local_app_data=$(unix_path "$local_app_data_win")
start_menu=$(unix_path "$(win_text '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")
[ -d "$local_app_data" ] && [ -d "$start_menu" ] || fail "the prefix's user folders are missing"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.korva.launcher'
programs_win="$local_app_data_win\\Programs\\Korva"
programs="$local_app_data/Programs/Korva"
swap_win="$local_app_data_win\\Programs\\Korva Swap Test"  # a space, quoted on the installer's command line
swap="$local_app_data/Programs/Korva Swap Test"
data="$local_app_data/com.korva.launcher"

# A prefix kept from an earlier run starts without the launcher.
forget_installs() {
  rm -rf "$programs" "$swap" "$start_menu/Korva.lnk"
  wine64 reg delete "$key" /f >/dev/null 2>&1 </dev/null || true
}
forget_installs

# reg_values: the uninstaller entry as NAME=VALUE lines.
reg_values() {
  wine64 reg query "$key" </dev/null 2>/dev/null | tr -d '\r' |
    sed -nE 's/^ +([A-Za-z]+) +REG_[A-Z_]+ +(.*)$/\1=\2/p'
}
entry=""
expect_reg() {  # expect_reg NAME VALUE: in the entry as last read into $entry
  local got
  got=$(sed -n "s/^$1=//p" <<<"$entry")
  [ "$got" = "$2" ] || fail "uninstaller entry $1 is '$got', not '$2'"
}
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds, fails after SECONDS
  local limit=$1
  shift
  for _ in $(seq 1 $((limit * 4))); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}
gone() { [ ! -e "$1" ]; }

# Stand-in launcher packages: the probe as korva-launcher.exe beside a data file naming the version.
probe=build-win/korva_update_swap_probe.exe
[ -f "$probe" ] || fail "$probe is not built"
stand_in() {  # stand_in VERSION [broken]: prints the installer's path (made once per version)
  local dir="$work/payload-$1"
  if [ -f "$work/korva-launcher-$1-setup.exe" ]; then
    echo "$work/korva-launcher-$1-setup.exe"
    return
  fi
  mkdir -p "$dir"
  if [ "${2:-}" = broken ]; then
    echo "not a program" >"$dir/korva-launcher.exe"
  else
    # Each version's launcher is a file of its own size: the probe followed by as many bytes as the
    # version's patch number (Windows ignores bytes past the image), so a probe's size tells which runs.
    cat "$probe" >"$dir/korva-launcher.exe"
    head -c "${1##*.}" /dev/zero >>"$dir/korva-launcher.exe"
  fi
  echo "$1" >"$dir/korva-payload.dat"
  printf 'korva-launcher.exe\nkorva-payload.dat\n' >"$dir/files"
  bash scripts/windows-installer.sh --files "$dir/files" --version "$1" --compressor zlib \
    --out "$work/korva-launcher-$1-setup.exe"
}

# The swap's packages, and the stand-in service offering 0.1.15, which starts while part 1 runs.
swap_test=no
if [ -d node_modules ]; then
  swap_test=yes
  bash scripts/dev-keys.sh
  old_setup=$(stand_in 0.1.14)
  new_setup=$(stand_in 0.1.15)
  broken_setup=$(stand_in 0.1.16 broken)
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  setsid npm run -s devservice -- --port "$port" --data "$work/service" --quiet \
    --launcher-version 0.1.15 --launcher-installer "$new_setup" >build-win/devservice-installer.log 2>&1 &
  service_pid=$!
else
  echo "windows-installer-test: no node_modules (npm ci); the self-update swap is not tested"
fi
endpoint="http://127.0.0.1:${port:-0}/api/updates/launcher/{{target}}/{{current_version}}"

# 1. Install and uninstall. The real launcher's installer once the build has korva-launcher.exe.
version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt | head -n 1)
if [ -f build-win/korva-launcher.exe ]; then
  setup=$(bash scripts/windows-installer.sh)
  list=build-win/korva-launcher.files
  real_launcher=yes
else
  echo "windows-installer-test: korva-launcher.exe is not built; installing the stand-in launcher"
  setup=$(stand_in "$version")
  list="$work/payload-$version/files"
  real_launcher=no
fi
wine64 "$setup" /S </dev/null || fail "the silent install failed ($?)"
from=$(dirname "$list")
while IFS= read -r name; do
  name=${name%$'\r'}
  [[ -z "$name" || "$name" == \#* ]] && continue
  cmp -s "$from/$name" "$programs/$name" || fail "$programs/$name is not the built $name"
done <"$list"
[ -f "$programs/uninstall.exe" ] || fail "no uninstaller in $programs"
[ -f "$start_menu/Korva.lnk" ] || fail "no Start-menu shortcut at $start_menu/Korva.lnk"
python3 - "$start_menu/Korva.lnk" "$programs_win\\korva-launcher.exe" <<'EOF' || fail "the shortcut does not start the installed launcher"
import sys
link = open(sys.argv[1], "rb").read()
target = sys.argv[2]
sys.exit(0 if target.encode("utf-16-le") in link or target.encode("ascii") in link else 1)
EOF
entry=$(reg_values)
expect_reg DisplayName Korva
expect_reg DisplayVersion "$version"
expect_reg Publisher Korva
expect_reg DisplayIcon "\"$programs_win\\korva-launcher.exe\",0"
expect_reg InstallLocation "$programs_win"
expect_reg UninstallString "\"$programs_win\\uninstall.exe\""
expect_reg QuietUninstallString "\"$programs_win\\uninstall.exe\" /S"
expect_reg NoModify 0x1
expect_reg NoRepair 0x1
size=$(sed -n 's/^EstimatedSize=//p' <<<"$entry")
[ -n "$size" ] && [ "$((size))" -ge "$(($(du -sk "$programs" | cut -f1) / 2))" ] ||
  fail "EstimatedSize ($size) does not measure the installed files"
if [ "$real_launcher" = yes ]; then installed_launcher_check "$programs/korva-launcher.exe"; fi

# The player's data and game stay when the program goes.
mkdir -p "$data/game"
echo "keep me" >"$data/installer-test.txt"
echo "game" >"$data/game/installer-test-game.txt"
# The uninstaller hands over to a copy of itself in the temporary folder and returns at once.
wine64 "$programs/uninstall.exe" /S </dev/null || fail "the silent uninstall failed ($?)"
wait_for 60 gone "$programs" || fail "the uninstaller did not remove $programs"
[ ! -e "$start_menu/Korva.lnk" ] || fail "the uninstaller left the shortcut"
[ -z "$(reg_values)" ] || fail "the uninstaller left its entry"
[ "$(cat "$data/installer-test.txt")" = "keep me" ] && [ -f "$data/game/installer-test-game.txt" ] ||
  fail "the uninstaller touched the player's data"
rm -f "$data/installer-test.txt" "$data/game/installer-test-game.txt"
echo "windows-installer-test: silent install and uninstall of $(basename "$setup") ($((SECONDS - started)) s)"

# 2. The swap, started by the real updater against the stand-in service (up since before part 1).
[ "$swap_test" = yes ] || exit 0
for _ in $(seq 1 120); do
  curl -fs -o /dev/null "http://127.0.0.1:$port/api/updates/launcher/windows-x86_64/0.1.14" && break
  kill -0 "$service_pid" 2>/dev/null || { cat build-win/devservice-installer.log >&2; fail "the stand-in service stopped"; }
  sleep 0.5
done
old_size=$(stat -c %s "$work/payload-0.1.14/korva-launcher.exe")
new_size=$(stat -c %s "$work/payload-0.1.15/korva-launcher.exe")

# The ordinary installer goes where the uninstaller entry says it was installed before.
wine64 reg add "$key" /v InstallLocation /d "$swap_win" /f >/dev/null </dev/null
wine64 "$old_setup" /S </dev/null || fail "the install of 0.1.14 failed ($?)"
[ -f "$swap/korva-launcher.exe" ] || fail "0.1.14 did not install into $swap"
base64 -w0 .devkeys/minisign.pub >"$work/key.b64"
log="$work/probe.log"
export KORVA_SWAP_PROBE_LOG="Z:$log"
# The old launcher: downloads and verifies the installer, starts it and goes on for 3 s.
wine64 "$swap/korva-launcher.exe" update "$endpoint" "Z:$work/key.b64" 0.1.14 "Z:$work/downloads" </dev/null ||
  fail "the old launcher's update failed: $(cat "$log")"
new_started() { grep -q "^start size=$new_size" "$log" && [ "$(tail -n 1 "$log")" = "cleaned old=0" ]; }
wait_for 60 new_started || fail "the new launcher did not start; the launchers logged:
$(cat "$log")"
expected="start size=$old_size old=0
cleaned old=0
installer started version=0.1.15
exit new=1 old=0
start size=$new_size old=1
cleaned old=0"
# The new file waited beside the running launcher, the swap came after it exited, the old file was
# there when the new launcher started and is gone once it runs.
[ "$(cat "$log")" = "$expected" ] || fail "the swap went otherwise; the launchers logged:
$(cat "$log")"
cmp -s "$work/payload-0.1.15/korva-launcher.exe" "$swap/korva-launcher.exe" &&
  [ "$(cat "$swap/korva-payload.dat")" = 0.1.15 ] || fail "$swap does not hold 0.1.15"
leftovers() { find "$swap" \( -name '*.old' -o -name '*.new' \) -printf '%f '; }
[ -z "$(leftovers)" ] || fail "the swap left $(leftovers)"
entry=$(reg_values)
expect_reg DisplayVersion 0.1.15
echo "windows-installer-test: the updater's installer swapped 0.1.14 for 0.1.15 ($((SECONDS - started)) s)"

# 3. An update whose launcher cannot start puts the old one back and starts it (no process to wait for).
: >"$log"
status=0
wine64 "$broken_setup" /S /UPDATE=0 "/TARGET=$swap_win\\korva-launcher.exe" </dev/null || status=$?
[ "$status" = 2 ] || fail "the failed update exited with $status, not 2"
wait_for 60 grep -q "^cleaned old=0" "$log" || fail "the old launcher did not start again: $(cat "$log")"
[ "$(head -n 1 "$log")" = "start size=$new_size old=0" ] || fail "the launcher started after the failed update: $(cat "$log")"
cmp -s "$work/payload-0.1.15/korva-launcher.exe" "$swap/korva-launcher.exe" &&
  [ "$(cat "$swap/korva-payload.dat")" = 0.1.15 ] || fail "the failed update did not restore 0.1.15"
[ -z "$(leftovers)" ] || fail "the failed update left $(leftovers)"
entry=$(reg_values)
expect_reg DisplayVersion 0.1.15
echo "windows-installer-test: a failed update restored and restarted 0.1.15 ($((SECONDS - started)) s)"

# 4. An ordinary install while the launcher runs: Windows renames a running program's file but does
# not replace it, so it is moved aside and the install goes on.
: >"$log"
wine64 "$swap/korva-launcher.exe" linger 20 </dev/null >/dev/null 2>&1 &
linger_pid=$!
wait_for 20 grep -q "^cleaned" "$log" || fail "the launcher to install over did not start"
wine64 "$old_setup" /S </dev/null || fail "the install over the running launcher failed ($?)"
cmp -s "$work/payload-0.1.14/korva-launcher.exe" "$swap/korva-launcher.exe" &&
  [ "$(cat "$swap/korva-payload.dat")" = 0.1.14 ] || fail "the install over the running launcher left $swap as it was"
[ -f "$swap/korva-launcher.exe.old" ] || fail "the running launcher's file was not kept as korva-launcher.exe.old"
kill "$linger_pid" 2>/dev/null || true
wait "$linger_pid" 2>/dev/null || true
forget_installs
echo "windows-installer-test: installed over a running launcher; all done in $((SECONDS - started)) s"
