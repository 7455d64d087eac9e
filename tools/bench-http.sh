#!/usr/bin/env bash
# bench-http.sh [runs]: the download engine against curl and a plain WinINet
# reader, on loopback, against one server.
# Builds release copies (native and Win32, benchmarks on, no tests), serves
# 64 MiB and 256 MiB files with tests/tools/http_server.py and, for each size,
# downloads it `runs` times (default 5) with each of the four in turn: the
# native engine, `curl -o`, the Win32 engine under Wine and the plain WinINet
# reader (1 MiB pieces) under the same Wine. Each copy is compared with the
# original. Prints the median seconds of each (the transfer itself: the
# programs' own clocks, curl's time_total), the ratios, and the peak resident
# memory of each at both sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}
work=$(mktemp -d /tmp/tarvo-bench-http.XXXXXX)
server="$work/server"
cleanup() {
  tests/tools/http_server_ctl.sh stop "$server" >/dev/null 2>&1 || true
  [ -d "$work/wine" ] && tools/wine-env.sh stop "$work/wine" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B build/bench-http-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_BENCH_AREAS=http \
  -DTARVO_TESTS=OFF >/dev/null
cmake --build build/bench-http-native --target http_bench >/dev/null
cmake -S . -B build/bench-http-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_BENCH_AREAS=http -DTARVO_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/bench-http-win32 --target http_bench wininet_reader >/dev/null

mkdir -p "$server/root"
for size in 64 256; do head -c $((size << 20)) /dev/urandom > "$server/root/f$size.bin"; done
tests/tools/http_server_ctl.sh start "$server"
url="http://127.0.0.1:$(cat "$server/port")"

tools/wine-env.sh start "$work/wine" >/dev/null
eval "$(tools/wine-env.sh env "$work/wine")"

as_windows() { echo "$1" | tr '/' '\\'; }
out="$work/out"
wine_out="Z:$(as_windows "$out")"

# One download by one program into $out; prints its seconds.
fetch() {
  local who=$1 name=$2
  rm -rf "$out"; mkdir -p "$out"
  case $who in
    native) build/bench-http-native/bench/http/http_bench "$url/$name" "$(as_windows "$out")" | cut -d' ' -f1 ;;
    curl) curl -s -o "$out/$name" -w '%{time_total}\n' "$url/$name" ;;
    wine) wine build/bench-http-win32/bench/http/http_bench.exe "$url/$name" "$wine_out" | tr -d '\r' | cut -d' ' -f1 ;;
    wininet) wine build/bench-http-win32/bench/http/wininet_reader.exe "$url/$name" "$wine_out\\$name" | tr -d '\r' | cut -d' ' -f1 ;;
  esac
}
# Peak resident memory in KiB of one download (GNU time).
peak() {
  local who=$1 name=$2
  rm -rf "$out"; mkdir -p "$out"
  case $who in
    native) /usr/bin/time -f %M build/bench-http-native/bench/http/http_bench "$url/$name" "$(as_windows "$out")" 2>&1 >/dev/null ;;
    curl) /usr/bin/time -f %M curl -s -o "$out/$name" "$url/$name" 2>&1 >/dev/null ;;
    wine) /usr/bin/time -f %M wine build/bench-http-win32/bench/http/http_bench.exe "$url/$name" "$wine_out" 2>&1 >/dev/null ;;
    wininet) /usr/bin/time -f %M wine build/bench-http-win32/bench/http/wininet_reader.exe "$url/$name" "$wine_out\\$name" 2>&1 >/dev/null ;;
  esac | tail -1
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { echo "scale=3; $1 / $2" | bc; }

programs=(native curl wine wininet)
fetch wine f64.bin >/dev/null  # Wine's first start in a new prefix is slow
echo "bench-http: $runs alternating runs per size; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in 64 256; do
  name="f$size.bin"
  declare -A times=()
  for _ in $(seq "$runs"); do
    for who in "${programs[@]}"; do
      t=$(fetch "$who" "$name")
      cmp -s "$out/$name" "$server/root/$name" || { echo "bench-http: the copy of $who differs" >&2; exit 1; }
      times[$who]+="$t "
    done
  done
  declare -A med=()
  for who in "${programs[@]}"; do
    med[$who]=$(printf '%s\n' ${times[$who]} | median)
    printf '%4s MiB %-8s median %7s s  (%s)  peak %s KiB\n' "$size" "$who" "${med[$who]}" "${times[$who]% }" \
      "$(peak "$who" "$name")"
  done
  echo "$size MiB ratios: native/curl $(ratio "${med[native]}" "${med[curl]}")," \
    "wine/curl $(ratio "${med[wine]}" "${med[curl]}"), wine/wininet $(ratio "${med[wine]}" "${med[wininet]}")"
  unset times med
done
