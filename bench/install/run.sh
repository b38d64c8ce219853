#!/usr/bin/env bash
# Install benchmark: korva-bridge install_game_update against the shell baseline (curl -o, sha256sum,
# tar -xzf or unzip) on the same loopback server, for tar.gz and zip, one piece and 64 MiB chunks.
# Prints wall time and peak RSS of each and the ratio ours/baseline.
#   KORVA_BUILD_DIR   build directory holding korva-bridge (default: build)
#   BENCH_SIZE_MIB    archive payload in MiB (default: 512)
#   BENCH_CHUNK_MIB   chunk size in MiB (default: 64)
#   BENCH_RESUME_MIB  archive size of the resume case in MiB (default: 256)
#   BENCH_CASES       "all" (default), "formats" (the four cases above) or "resume"
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=${KORVA_BUILD_DIR:-build}
size_mib=${BENCH_SIZE_MIB:-512}
chunk_mib=${BENCH_CHUNK_MIB:-64}
resume_mib=${BENCH_RESUME_MIB:-256}
cases=${BENCH_CASES:-all}

cmake --build "$build" --target korva-bridge >/dev/null
bridge=$repo/$build/korva-bridge

work=$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-install.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++17 -O2 -o "$work/serve" bench/install/serve.cpp $(pkg-config --cflags --libs cpp-httplib) -pthread

mkdir -p "$work/www"
if [ "$cases" != resume ]; then
  echo "building a ${size_mib} MiB game of incompressible data in $work"
  mkdir -p "$work/payload/Data" "$work/www"
  head -c 1048576 /dev/urandom > "$work/payload/Korva.exe"
  chmod +x "$work/payload/Korva.exe"
  parts=4
  for i in $(seq 1 $parts); do
    head -c $(( (size_mib - 1) * 1048576 / parts )) /dev/urandom > "$work/payload/Data/pack$i.bin"
  done
  (cd "$work/payload" && tar -cf - . | gzip -1 > "$work/www/game.tar.gz")
  (cd "$work/payload" && zip -q -1 -r "$work/www/game.zip" .)
  for format in tar.gz zip; do
    (cd "$work/www" && split -b "${chunk_mib}M" -d -a 3 "game.$format" "game.$format.part")
  done
fi
if [ "$cases" != formats ]; then
  echo "building a ${resume_mib} MiB stored zip for the resume case"
  mkdir -p "$work/resume"
  head -c 1048576 /dev/urandom > "$work/resume/Korva.exe"
  head -c $(( (resume_mib - 1) * 1048576 )) /dev/urandom > "$work/resume/data.bin"
  (cd "$work/resume" && zip -q -0 "$work/www/resume.zip" Korva.exe data.bin)
  rm -rf "$work/resume"
fi

"$work/serve" "$work/www" 3600 "$work/served" > "$work/port" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"

digest() { sha256sum "$1" | cut -d' ' -f1; }

# The manifest for one case: one piece, or the archive's parts as chunks.
manifest() {
  local format=$1 chunked=$2 chunks="" i=0
  if [ "$chunked" = yes ]; then
    for part in "$work/www/game.$format".part*; do
      chunks+="${chunks:+,}{\"index\":$i,\"url\":\"$base/$(basename "$part")\",\"sha256\":\"$(digest "$part")\"}"
      i=$((i + 1))
    done
    chunks=",\"chunks\":[$chunks]"
  fi
  printf '{"manifest":{"gameVersion":"bench","artifacts":[{"platform":"windows","kind":"game","url":"%s","sha256":"%s","archiveFormat":"%s"%s}]}}' \
    "$base/game.$format" "$(digest "$work/www/game.$format")" "$format" "$chunks"
}

# Runs a command under /usr/bin/time -v; prints "seconds kib".
measure() {
  local log=$work/time.log
  sync  # earlier runs' dirty pages are flushed outside the timed part
  /usr/bin/time -v -o "$log" "$@" >/dev/null
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  echo "$wall $rss"
}

ours() {
  local format=$1 chunked=$2
  rm -rf "$work/data"
  manifest "$format" "$chunked" > "$work/manifest.json"
  XDG_DATA_HOME=$work/data measure env -u KORVA_GAME_DIR bash -c '"$1" install_game_update - < "$2"' _ "$bridge" "$work/manifest.json"
}

baseline() {
  local format=$1 chunked=$2 urls=()
  rm -rf "$work/baseline" && mkdir -p "$work/baseline/game"
  if [ "$chunked" = yes ]; then
    for part in "$work/www/game.$format".part*; do urls+=("$base/$(basename "$part")"); done
  else
    urls=("$base/game.$format")
  fi
  local extract="tar -xzf archive -C game"
  [ "$format" = zip ] && extract="unzip -q archive -d game"
  measure bash -c 'cd "$1"; shift; extract=$1; shift
    for url in "$@"; do curl -sf "$url" >> archive; done
    sha256sum archive >/dev/null && $extract' _ "$work/baseline" "$extract" "${urls[@]}"
}

if [ "$cases" != resume ]; then
printf '\n%-18s %10s %10s %7s %12s %12s\n' case ours_s base_s ratio ours_rss_MiB base_rss_MiB
for format in tar.gz zip; do
  for chunked in no yes; do
    read -r base_s base_kib < <(baseline "$format" "$chunked")
    read -r ours_s ours_kib < <(ours "$format" "$chunked")
    cmp -s "$work/payload/Data/pack1.bin" "$work/data/com.korva.launcher/game/Data/pack1.bin" ||
      { echo "install of $format (chunked: $chunked) did not produce the game" >&2; exit 1; }
    cmp -s "$work/payload/Data/pack1.bin" "$work/baseline/game/Data/pack1.bin" ||
      { echo "baseline of $format (chunked: $chunked) did not produce the game" >&2; exit 1; }
    label="$format $([ "$chunked" = yes ] && echo "chunked" || echo "one-piece")"
    awk -v l="$label" -v o="$ours_s" -v b="$base_s" -v orss="$ours_kib" -v brss="$base_kib" \
      'BEGIN { printf "%-18s %10.2f %10.2f %7.2f %12.1f %12.1f\n", l, o, b, o / b, orss / 1024, brss / 1024 }'
  done
done
echo "(${size_mib} MiB payload, ${chunk_mib} MiB chunks; wall ratio < 1 means the launcher is faster)"
fi

[ "$cases" = formats ] && exit 0

# The resume case: one uninterrupted install, then one killed (SIGKILL) at about half of the
# download and run again. The server's own count says what the second run fetched.
now() { date +%s.%N; }
resume_manifest() {
  printf '{"manifest":{"gameVersion":"resume","artifacts":[{"platform":"windows","kind":"game","url":"%s","sha256":"%s","archiveFormat":"zip"}]}}' \
    "$base/resume.zip" "$(digest "$work/www/resume.zip")"
}
resume_manifest > "$work/resume.json"
archive_bytes=$(stat -c %s "$work/www/resume.zip")
sync

# Alternating runs, medians printed: the machine's other work moves single figures a lot.
runs=${BENCH_RESUME_RUNS:-3}
whole_all="" both_all="" first_all="" second_all="" again_all="" kept_all=""
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/data"
  sync
  start=$(now)
  XDG_DATA_HOME=$work/data "$bridge" install_game_update - < "$work/resume.json" > /dev/null
  whole_s=$(echo "$(now) - $start" | bc)

  rm -rf "$work/data"
  : > "$work/served"
  sync
  start=$(now)
  XDG_DATA_HOME=$work/data "$bridge" install_game_update - < "$work/resume.json" > /dev/null 2>&1 &
  victim=$!
  half=$(( archive_bytes / 2 ))
  partial_size() { stat -c %s "$work"/data/com.korva.launcher/partial-downloads/*.part 2>/dev/null || echo 0; }
  while [ "$(partial_size)" -lt "$half" ]; do
    kill -0 "$victim" 2>/dev/null || { echo "the first attempt ended before half of the download" >&2; exit 1; }
    sleep 0.05
  done
  kill -KILL "$victim"
  wait "$victim" 2>/dev/null || true
  first_s=$(echo "$(now) - $start" | bc)
  kept=$(partial_size)
  : > "$work/served"
  sync
  start=$(now)
  XDG_DATA_HOME=$work/data "$bridge" install_game_update - < "$work/resume.json" > /dev/null
  second_s=$(echo "$(now) - $start" | bc)
  cmp -s "$work/www/resume.zip" "$work/data/com.korva.launcher/patches/resume/korva-game.zip" ||
    { echo "the resumed install did not produce the archive" >&2; exit 1; }
  refetched=$(awk '{ sum += $NF } END { print sum + 0 }' "$work/served")
  whole_all+=" $whole_s" first_all+=" $first_s" second_all+=" $second_s"
  both_all+=" $(echo "$first_s + $second_s" | bc)" again_all+=" $refetched" kept_all+=" $kept"
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v a="$archive_bytes" -v k="$(median "$kept_all")" -v r="$(median "$again_all")" -v w="$(median "$whole_all")" \
  -v b="$(median "$both_all")" -v wa="$whole_all" -v ba="$both_all" -v n="$runs" 'BEGIN {
  printf "\nresume case: %.0f MiB archive, killed with %.1f %% on disk (medians of %d runs)\n", a / 1048576, 100 * k / a, n
  printf "%-34s %10.1f %%  (goal < 55 %%)\n", "fetched again by the second run", 100 * r / a
  printf "%-34s %10.2f s  (runs:%s)\n", "uninterrupted install", w, wa
  printf "%-34s %10.2f s  (runs:%s)\n", "killed + resumed install", b, ba
  printf "%-34s %10.2f    (goal <= 1.1)\n", "ratio (killed + resumed) / whole", b / w
}'

# Kill after the last byte: the first attempt is killed once the whole archive is on disk (while it
# checks, unpacks or swaps); the second must fetch nothing.
rm -rf "$work/data"
: > "$work/served"
XDG_DATA_HOME=$work/data "$bridge" install_game_update - < "$work/resume.json" > /dev/null 2>&1 &
victim=$!
downloaded() {
  [ -f "$work/data/com.korva.launcher/patches/resume/korva-game.zip.download.json" ] ||
    grep -q '"complete":true' "$work"/data/com.korva.launcher/partial-downloads/*.json 2>/dev/null
}
until downloaded; do
  kill -0 "$victim" 2>/dev/null || break
  sleep 0.01
done
kill -KILL "$victim" 2>/dev/null || true
wait "$victim" 2>/dev/null || true
: > "$work/served"
XDG_DATA_HOME=$work/data "$bridge" install_game_update - < "$work/resume.json" > /dev/null
refetched=$(awk '{ sum += $NF } END { print sum + 0 }' "$work/served")
printf '%-34s %10d bytes  (goal 0)\n' "killed after the last byte, fetched again" "$refetched"

# The bandwidth limit: 2 MB/s over a part of the archive, measured by the bytes the server sent.
limit=${BENCH_LIMIT_BYTES:-2000000}
rm -rf "$work/data"
: > "$work/served"
XDG_DATA_HOME=$work/data "$bridge" install_game_update --limit-rate "$limit" - < "$work/resume.json" > /dev/null 2>&1 &
limited=$!
sleep 1  # past the start and the first burst
partial_first=$(stat -c %s "$work"/data/com.korva.launcher/partial-downloads/*.part 2>/dev/null || echo 0)
sleep 10
partial_last=$(stat -c %s "$work"/data/com.korva.launcher/partial-downloads/*.part 2>/dev/null || echo 0)
kill -KILL "$limited" 2>/dev/null || true
wait "$limited" 2>/dev/null || true
awk -v a="$partial_first" -v b="$partial_last" -v l="$limit" 'BEGIN {
  r = (b - a) / 10
  printf "%-34s %10.2f MB/s (limit %.2f MB/s, ratio %.3f; goal 0.95 to 1.05)\n", "limited download, 10 s average", r / 1e6, l / 1e6, r / l
}'
