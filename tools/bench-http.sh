#!/usr/bin/env bash
# bench-http.sh [runs]: the download engine against curl on loopback.
# Builds release copies of the engine (native and Win32, benchmarks on, no tests),
# serves 64 MiB and 256 MiB files with tests/tools/http_server.py, downloads the
# large one with the native engine and with `curl -o` in alternating runs, and
# prints the median wall times, their ratio, and the peak memory of the engine at
# both sizes; then the same figures for the Win32 engine under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}
work=$(mktemp -d /tmp/tarvo-bench-http.XXXXXX)
server="$work/server"
cleanup() {
  tests/tools/http_server_ctl.sh stop "$server" >/dev/null 2>&1 || true
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF >/dev/null
cmake --build build/bench-native --target http_bench >/dev/null
cmake -S . -B build/bench-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/bench-win32 --target http_bench >/dev/null

mkdir -p "$server/root"
head -c $((64 << 20)) /dev/urandom > "$server/root/f64.bin"
head -c $((256 << 20)) /dev/urandom > "$server/root/f256.bin"
tests/tools/http_server_ctl.sh start "$server"
url="http://127.0.0.1:$(cat "$server/port")"

# Median of the numbers on standard input.
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# Peak resident memory in KiB of a command (GNU time), its output dropped.
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
as_unix() { echo "$1" | tr '/' '\\'; }

engine_times=() curl_times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/out"; mkdir -p "$work/out"
  t=$(build/bench-native/bench/http/http_bench "$url/f256.bin" "$(as_unix "$work/out")" | cut -d' ' -f1)
  engine_times+=("$t")
  cmp -s "$work/out/f256.bin" "$server/root/f256.bin" || { echo "bench-http: the engine's copy differs" >&2; exit 1; }
  rm -rf "$work/out"; mkdir -p "$work/out"
  start=$(date +%s.%N)
  curl -s -o "$work/out/f256.bin" "$url/f256.bin"
  curl_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
done
cmp -s "$work/out/f256.bin" "$server/root/f256.bin" || { echo "bench-http: curl's copy differs" >&2; exit 1; }
e=$(printf '%s\n' "${engine_times[@]}" | median)
c=$(printf '%s\n' "${curl_times[@]}" | median)
echo "native engine, 256 MiB: median $e s over $runs runs (${engine_times[*]})"
echo "curl -o,       256 MiB: median $c s over $runs runs (${curl_times[*]})"
echo "ratio engine/curl: $(echo "scale=3; $e / $c" | bc)"
for size in 64 256; do
  rm -rf "$work/out"; mkdir -p "$work/out"
  echo "native engine peak memory, $size MiB: $(peak_kib build/bench-native/bench/http/http_bench "$url/f$size.bin" "$(as_unix "$work/out")") KiB"
done
rm -rf "$work/out"; mkdir -p "$work/out"
echo "curl -o peak memory, 256 MiB: $(peak_kib curl -s -o "$work/out/f256.bin" "$url/f256.bin") KiB"

# The Win32 engine under Wine, in a prefix of its own.
tools/wine-env.sh start "$work/wine" >/dev/null
eval "$(tools/wine-env.sh env "$work/wine")"
wine_out="Z:$(as_unix "$work/out")"
wine_times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/out"; mkdir -p "$work/out"
  wine_times+=("$(wine build/bench-win32/bench/http/http_bench.exe "$url/f256.bin" "$wine_out" | tr -d '\r' | cut -d' ' -f1)")
done
cmp -s "$work/out/f256.bin" "$server/root/f256.bin" || { echo "bench-http: the Win32 engine's copy differs" >&2; exit 1; }
w=$(printf '%s\n' "${wine_times[@]}" | median)
echo "Win32 engine under Wine, 256 MiB: median $w s over $runs runs (${wine_times[*]}); ratio to curl $(echo "scale=3; $w / $c" | bc)"
for size in 64 256; do
  rm -rf "$work/out"; mkdir -p "$work/out"
  echo "Win32 engine under Wine peak memory, $size MiB: $(peak_kib wine build/bench-win32/bench/http/http_bench.exe "$url/f$size.bin" "$wine_out") KiB"
done
tools/wine-env.sh stop "$work/wine" >/dev/null
