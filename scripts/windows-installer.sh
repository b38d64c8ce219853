#!/usr/bin/env bash
# Builds the launcher's per-user Windows installer with NSIS (makensis, Debian's nsis package) from
# packaging/windows/korva-launcher.nsi: build-win/korva-launcher-<version>-setup.exe.
#
#   scripts/windows-installer.sh [--files LIST] [--version V] [--out FILE] [--compressor lzma|zlib]
#
# LIST (default build-win/korva-launcher.files, written by the Windows build) names the files the
# installed launcher needs, one a line, relative to LIST's folder; blank lines and lines starting with
# "#" are skipped. They are installed side by side, so names carry no folder; korva-launcher.exe must
# be one of them. The version defaults to the project's (CMakeLists.txt). Prints the installer's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

files="$root/build-win/korva-launcher.files"
version=""
out=""
compressor=lzma
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --compressor) compressor=$2; shift 2 ;;
    *) echo "windows-installer: unknown argument $1" >&2; exit 2 ;;
  esac
done
fail() { echo "windows-installer: $*" >&2; exit 1; }

command -v makensis >/dev/null || fail "makensis is missing (Debian's nsis package; scripts/setup.sh installs it)"
case "$compressor" in lzma | zlib) ;; *) fail "--compressor must be lzma or zlib" ;; esac
if [ -z "$version" ]; then
  version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1)
fi
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)([-+][0-9A-Za-z.+-]*)?$ ]] || fail "version '$version' is not like 1.2.3"
version4="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}.0"
[ -f "$files" ] || fail "no file list at $files (the Windows build writes it beside korva-launcher.exe)"
files=$(cd "$(dirname "$files")" && pwd)/$(basename "$files")
from=$(dirname "$files")
out=${out:-$root/build-win/korva-launcher-$version-setup.exe}
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# The list becomes one NSIS macro that hands each file's name and source to the step it is given.
work=$(mktemp -d "${TMPDIR:-/tmp}/korva-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT
nsh="$work/files.nsh"
{
  echo "!macro KORVA_FILES STEP"
  seen_exe=no
  while IFS= read -r name || [ -n "$name" ]; do
    name=${name%$'\r'}
    [[ -z "$name" || "$name" == \#* ]] && continue
    [[ "$name" == */* || "$name" == *\\* || "$name" == .* || "$name" == *\"* || "$name" == *'$'* ]] &&
      fail "'$name' in $files is not a plain file name"
    [ -f "$from/$name" ] || fail "$from/$name (listed in $files) does not exist"
    [ "$name" = korva-launcher.exe ] && seen_exe=yes
    echo "  !insertmacro \${STEP} \"$name\" \"$from/$name\""
  done <"$files"
  [ "$seen_exe" = yes ] || fail "$files does not list korva-launcher.exe"
  echo "!macroend"
} >"$nsh"

makensis -V2 -WX -NOCD \
  "-DVERSION=$version" "-DVERSION4=$version4" "-DOUT_FILE=$out" "-DFILES_NSH=$nsh" \
  "-DICON=$root/icons/icon.ico" "-DCOMPRESSOR=$compressor" \
  "$root/packaging/windows/korva-launcher.nsi" >&2
echo "$out"
