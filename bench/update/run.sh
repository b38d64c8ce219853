#!/usr/bin/env bash
# Update benchmark: korva-update-bench (one self-update: download, minisign check, hand-over) against
# the shell baseline (curl -o, then minisign -V) on the same loopback server. Prints wall time and
# peak RSS of each and the ratios ours/baseline.
#   KORVA_BUILD_DIR   build directory holding korva-update-bench (default: build)
#   BENCH_SIZE_MIB    package size in MiB (default: 256)
#   BENCH_LEGACY      1: a legacy signature (over the whole file) instead of a prehashed one
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=${KORVA_BUILD_DIR:-build}
size_mib=${BENCH_SIZE_MIB:-256}
legacy=()
kind=prehashed
if [ "${BENCH_LEGACY:-0}" = 1 ]; then legacy=(-l); kind=legacy; fi

cmake --build "$build" --target korva-update-bench >/dev/null
bench=$repo/$build/bench/update/korva-update-bench

work=$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-update.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++17 -O2 -o "$work/serve" bench/install/serve.cpp $(pkg-config --cflags --libs cpp-httplib) -pthread

echo "signing a ${size_mib} MiB package of incompressible data in $work"
mkdir -p "$work/www"
head -c $((size_mib * 1048576)) /dev/urandom > "$work/www/package.bin"
minisign -G -W -p "$work/bench.pub" -s "$work/bench.key" >/dev/null
minisign -S "${legacy[@]}" -s "$work/bench.key" -m "$work/www/package.bin" -x "$work/package.minisig" -t "korva launcher 9.9.9" >/dev/null

"$work/serve" "$work/www" 3600 > "$work/port" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")/package.bin"

# Runs a command under /usr/bin/time -v; prints "seconds kib".
measure() {
  local log=$work/time.log
  sync  # earlier runs' dirty pages are flushed outside the timed part
  /usr/bin/time -v -o "$log" "$@" >"$work/out"
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  echo "$wall $rss"
}

rm -rf "$work/baseline" && mkdir -p "$work/baseline"
read -r base_s base_kib < <(measure bash -c 'curl -sf -o "$1/package.bin" "$2" && minisign -V -q -p "$3" -m "$1/package.bin" -x "$4"' \
  _ "$work/baseline" "$url" "$work/bench.pub" "$work/package.minisig")
rm -rf "$work/baseline"
read -r ours_s ours_kib < <(measure "$bench" "$url" "$work/package.minisig" "$work/bench.pub" 9.9.9 "$work/updates")
cmp -s "$work/www/package.bin" "$(cat "$work/out")" || { echo "the update did not produce the package" >&2; exit 1; }

printf '\n%-22s %10s %10s %7s %12s %12s %9s\n' case ours_s base_s ratio ours_rss_MiB base_rss_MiB rss_ratio
awk -v l="update ${size_mib} MiB" -v o="$ours_s" -v b="$base_s" -v orss="$ours_kib" -v brss="$base_kib" \
  'BEGIN { printf "%-22s %10.2f %10.2f %7.2f %12.1f %12.1f %9.2f\n", l, o, b, o / b, orss / 1024, brss / 1024, orss / brss }'
echo "($kind signature; ratio < 1 means the launcher is faster or smaller)"
