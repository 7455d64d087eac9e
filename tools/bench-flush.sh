#!/usr/bin/env bash
# bench-flush.sh [runs]: what the install's flushes cost on this machine's disk.
# A native release build of bench/install installs 1 file of 64 MiB, then 1,024
# files of 64 KiB, freshly unpacked (not flushed), over older copies: with the
# transaction (journal records flushed in groups, the files flushed as one
# group, folders flushed, the settle file) and as plain moves with nothing
# flushed. Beside them, in the same runs, dd conv=fsync writes the same bytes
# once. Prints the medians, the flushes' cost (durable less plain) and its
# ratio to dd's time: the cost should stay within dd's time plus 10 %.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${TARVO_BENCH_BUILD:-build/bench-install-native}
work=$(mktemp -d "${TARVO_BENCH_DIR:-/var/tmp}/tarvo-bench-flush.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_BENCH_AREAS=install \
  -DTARVO_TESTS=OFF >/dev/null
cmake --build "$build" --target install_flush_bench >/dev/null
bench=$build/bench/install/install_flush_bench
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

for shape in "1 67108864" "1024 65536"; do
  set -- $shape
  files=$1 bytes=$2
  : > "$work/durable" && : > "$work/plain" && : > "$work/dd"
  for ((run = 0; run < runs; run++)); do
    "$bench" "$work/world" "$files" "$bytes" 1 > "$work/out"
    awk '$1 == "durable" {print $2}' "$work/out" >> "$work/durable"
    awk '$1 == "plain" {print $2}' "$work/out" >> "$work/plain"
    sync
    start=$(date +%s.%N)
    dd if=/dev/zero of="$work/dd.bin" bs=1M count=$((files * bytes >> 20)) conv=fsync status=none
    echo "$(date +%s.%N) - $start" | bc >> "$work/dd"
    rm -f "$work/dd.bin"
  done
  d=$(median < "$work/durable") p=$(median < "$work/plain") w=$(median < "$work/dd")
  awk -v f="$files" -v b="$bytes" -v d="$d" -v p="$p" -v w="$w" 'BEGIN {
    printf "%5d files of %8d bytes: durable %.3f s, plain %.3f s, flushes %.3f s; dd conv=fsync %.3f s; flushes/dd %.2f\n",
      f, b, d, p, d - p, w, (d - p) / w }'
done
