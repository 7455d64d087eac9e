#!/usr/bin/env bash
# bench-serve.sh [clients] [passes] [seconds]: how many update passes one small
# web server serves. The document and the archive are static files, so any web
# server or CDN can serve them; here the project's own small server
# (tests/tools/http_server.py, one thread per connection) serves a document and
# a 64 MiB archive on loopback, and the project's download engine (natively,
# bench/http) is the load: `clients` (default 4) at a time fetch the document
# and then the archive, `passes` in all (default 32), stopped after `seconds`
# (default 120) whatever is left. Each archive fetched is compared with the
# original. Prints the passes served, the time and the passes per second.
set -euo pipefail
cd "$(dirname "$0")/.."
clients=${1:-4}
passes=${2:-32}
seconds=${3:-120}
work=$(mktemp -d /tmp/tarvo-bench-serve.XXXXXX)
server=$work/server
cleanup() {
  tests/tools/http_server_ctl.sh stop "$server" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B build/bench-http-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_BENCH_AREAS=http \
  -DTARVO_TESTS=OFF >/dev/null
cmake --build build/bench-http-native --target http_bench >/dev/null
load=$(pwd)/build/bench-http-native/bench/http/http_bench
[ -x "$load" ] || load=$(find build/bench-http-native -name http_bench -type f -perm -u+x | head -1)

mkdir -p "$server/root"
head -c $((64 << 20)) /dev/urandom > "$server/root/release.zip"
printf '[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=http://127.0.0.1/release.zip\r\n[END]\r\n' > "$server/root/UpdateInfo_279.php"
tests/tools/http_server_ctl.sh start "$server"
url="http://127.0.0.1:$(cat "$server/port")"

# One client: passes until the shared count runs out; each pass's files go to
# a folder of its own in memory (the server is measured, not a disk).
client() {
  local n folder
  while n=$(flock "$work/count.lock" sh -c 'n=$(cat "$0"); [ "$n" -gt 0 ] && echo $((n - 1)) > "$0" && echo "$n"' \
      "$work/count"); do
    folder=$(mktemp -d /dev/shm/tarvo-bench-serve.XXXXXX)
    "$load" "$url/UpdateInfo_279.php" "$(echo "$folder" | tr '/' '\\')" >/dev/null &&
      "$load" "$url/release.zip" "$(echo "$folder" | tr '/' '\\')" >/dev/null &&
      cmp -s "$folder/release.zip" "$server/root/release.zip" && echo "$n" >> "$work/served"
    rm -rf "$folder"
  done
}
echo "$passes" > "$work/count"
: > "$work/served"
t0=$(date +%s%N)
pids=()
for _ in $(seq "$clients"); do
  timeout "$seconds" bash -c "$(declare -f client); work='$work' load='$load' url='$url' server='$server' client" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
t1=$(date +%s%N)
served=$(wc -l < "$work/served")
ms=$(((t1 - t0) / 1000000))
echo "bench-serve: $served of $passes passes (document + 64 MiB) served whole to $clients clients at a time in $ms ms:" \
  "$(echo "scale=2; $served * 1000 / $ms" | bc) passes/s, $(echo "scale=0; $served * 64 * 1000 / $ms" | bc) MiB/s;" \
  "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
