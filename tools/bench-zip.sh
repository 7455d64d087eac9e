#!/usr/bin/env bash
# bench-zip.sh [runs]: the updater's ZIP reader against Info-ZIP's unzip -o on
# the same archives of many files (stored and deflated), natively, runs
# alternating, each into a fresh folder. Prints the median wall times, their
# ratio, and the peak memory of both at two archive sizes. On demand, not in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_bench >/dev/null
bench=$build/bench/zip/zip_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-bench-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT

# An archive of <files> files of <kib> KiB each: .txt files deflated (text of
# words, about 3:1), .bin files stored (random bytes), in folders of 100.
make_archive() {
  local name=$1 files=$2 kib=$3
  python3 - "$work/$name-src" "$files" "$kib" <<'PY'
import os, random, sys
root, files, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
words = [b"update", b"archive", b"folder", b"tarvo", b"entry", b"install", b"version", b"\n"]
text = b" ".join(rng.choice(words) + str(rng.randrange(1000)).encode() for _ in range(1_200_000))
noise = rng.randbytes(4 << 20)
for i in range(files):
    folder = os.path.join(root, "d%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    size = kib * 1024
    if i % 2:
        start = rng.randrange(len(noise) - size)
        data, ext = noise[start:start + size], ".bin"
    else:
        start = rng.randrange(len(text) - size)
        data, ext = text[start:start + size], ".txt"
    with open(os.path.join(folder, "f%05d%s" % (i, ext)), "wb") as f:
        f.write(data)
PY
  (cd "$work/$name-src" && zip -q -r -n .bin "$work/$name.zip" .)
  rm -rf "$work/$name-src"
}

# Runs a command into a fresh folder; prints "<seconds> <peak KiB>".
measure() {
  local out=$1
  shift
  rm -rf "$out"
  mkdir -p "$out"
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

report() {
  local name=$1
  local zip=$work/$name.zip
  : > "$work/ours"
  : > "$work/theirs"
  for _ in $(seq "$runs"); do
    measure "$work/out" "$bench" "$zip" "$work/out" >> "$work/ours"
    measure "$work/out" unzip -o -q "$zip" -d "$work/out" >> "$work/theirs"
  done
  local ours theirs ours_rss theirs_rss
  ours=$(cut -d' ' -f1 "$work/ours" | median)
  theirs=$(cut -d' ' -f1 "$work/theirs" | median)
  ours_rss=$(cut -d' ' -f2 "$work/ours" | sort -n | tail -1)
  theirs_rss=$(cut -d' ' -f2 "$work/theirs" | sort -n | tail -1)
  printf '%-8s %7s MiB  ours %6d ms  unzip %6d ms  ratio %s  peak ours %6d KiB  unzip %6d KiB\n' \
    "$name" "$(( $(stat -c %s "$zip") / 1048576 ))" "$ours" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.3f", a / b}')" "$ours_rss" "$theirs_rss"
}

make_archive small 2000 40
make_archive large 2000 160
echo "median of $runs alternating runs each, files of 2000 entries (half stored, half deflated)"
report small
report large
