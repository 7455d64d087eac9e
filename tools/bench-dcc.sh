#!/usr/bin/env bash
# bench-dcc.sh [runs]: FileCourier's send, lock-step (one block per
# acknowledgement) and windowed, against a plain TCP copy (socat), on loopback
# and over a link with 25 ms of delay each way (tools/delay-link.sh), for 64 and
# 512 MiB; medians of alternating runs (5 by default), the ratios the send is
# judged by, and the sender's peak memory. Needs root for the namespaces; the
# link's packages are installed here when missing (they are for this benchmark only).
# Knobs: DCC_BENCH_WINDOW (bytes; the program's own window by default),
# DCC_BENCH_SIZES (MiB, default "64 512"), DCC_BENCH_DELAY (ms each way, default 25),
# DCC_BENCH_LINKS (default "loopback delayed").
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
window=${DCC_BENCH_WINDOW:-0}
sizes=${DCC_BENCH_SIZES:-64 512}
delay=${DCC_BENCH_DELAY:-25}
links=${DCC_BENCH_LINKS:-loopback delayed}
# Lock-step over the delayed link moves one block per round trip (about
# 0.14 MiB/s), whatever the size: it is timed on a smaller file.
lockstep_delayed_mib=1
link_name=tarvo-dcc-bench
export DELAY_LINK_NAME=$link_name DELAY_LINK_DIR=/tmp/$link_name

command -v socat >/dev/null || { echo "bench-dcc: socat is missing (tools/install-deps.sh)" >&2; exit 1; }
missing=()
command -v vde_switch >/dev/null || missing+=(vde-switch)
command -v wirefilter >/dev/null || missing+=(vde-wirefilter)
command -v ping >/dev/null || missing+=(iputils-ping)
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "bench-dcc: needs root (network namespaces)" >&2; exit 1; }
  apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF >/dev/null
cmake --build build/bench --target dcc_bench >/dev/null
bench=$(pwd)/build/bench/bench/dcc/dcc_bench
work=$(mktemp -d /tmp/tarvo-bench-dcc.XXXXXX)
cleanup() { tools/delay-link.sh down >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
rate() { awk -v mib="$1" -v s="$2" 'BEGIN {printf "%.3f", mib / s}'; }

# Where each side runs: the sender's and the receiver's command prefix, the
# sender's address and the receiver's.
use_loopback() { on_a=() on_b=() addr_a=127.0.0.1 addr_b=127.0.0.1; }
use_link() {
  on_a=(ip netns exec $link_name-a) on_b=(ip netns exec $link_name-b) addr_a=10.77.0.1 addr_b=10.77.0.2
}

# One engine transfer of the file with the window; prints "seconds peak_kib".
engine_run() {
  local file=$1 win=$2 out=$work/sender.out folder=$work/received port seconds i
  rm -rf "$folder" "$out"
  "${on_a[@]}" "$bench" send "$file" "$win" >"$out" &
  local sender=$!
  for i in $(seq 200); do grep -q '^port ' "$out" 2>/dev/null && break; sleep 0.05; done
  port=$(awk '/^port /{print $2}' "$out")
  [ -n "$port" ] || { echo "bench-dcc: the sender made no offer" >&2; return 1; }
  seconds=$("${on_b[@]}" "$bench" receive "$addr_a" "$port" "$(stat -c %s "$file")" "$(basename "$file")" "$folder")
  wait "$sender" || { echo "bench-dcc: the send did not complete" >&2; return 1; }
  cmp -s "$file" "$folder/save/$(basename "$file")" || { echo "bench-dcc: the received file differs" >&2; return 1; }
  echo "$seconds $(awk '/^peak_kib /{print $2}' "$out")"
}

# The same bytes through socat, file to file; prints the seconds.
socat_run() {
  local file=$1 port=$((20000 + RANDOM % 20000)) start
  rm -f "$work/plain.bin"
  "${on_b[@]}" socat -u "TCP-LISTEN:$port,bind=$addr_b,reuseaddr" "OPEN:$work/plain.bin,creat,trunc" &
  local listener=$!
  sleep 0.3
  start=$(date +%s.%N)
  "${on_a[@]}" socat -u "OPEN:$file" "TCP:$addr_b:$port"
  wait "$listener"
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {printf "%.6f\n", e - s}'
  cmp -s "$file" "$work/plain.bin" || { echo "bench-dcc: socat's copy differs" >&2; return 1; }
}

round_trip_ms() {
  "${on_a[@]}" ping -c 10 -i 0.2 -q "$addr_b" | awk -F/ '/^rtt/ {print $5}'
}

# One table: for each size, the methods in alternating runs.
measure() {
  local label=$1 lockstep_mib=$2 rtt
  rtt=$(round_trip_ms)
  echo
  echo "== $label: round trip $rtt ms (ping, mean of 10) =="
  printf '%6s %11s %11s %11s %9s %9s %11s %11s\n' MiB lock-step windowed socat win/socat win/lock 'W/RTT used' 'peak KiB'
  for mib in $sizes; do
    local file=$work/f$mib.bin small=$work/f$mib-lockstep.bin
    [ -f "$file" ] || head -c $((mib << 20)) /dev/urandom >"$file"
    local lock_mib=${lockstep_mib:-$mib}
    head -c $((lock_mib << 20)) "$file" >"$small"
    local lock=() win=() plain=() peaks_lock=() peaks_win=() r s p
    for _ in $(seq "$runs"); do
      r=$(engine_run "$small" 8192)
      read -r s p <<<"$r" && lock+=("$s") peaks_lock+=("$p")
      r=$(engine_run "$file" "$window")
      read -r s p <<<"$r" && win+=("$s") peaks_win+=("$p")
      sent_window=$(awk '/^window /{print $2}' "$work/sender.out")
      plain+=("$(socat_run "$file")")
    done
    local l w c
    l=$(rate "$lock_mib" "$(printf '%s\n' "${lock[@]}" | median)")
    w=$(rate "$mib" "$(printf '%s\n' "${win[@]}" | median)")
    c=$(rate "$mib" "$(printf '%s\n' "${plain[@]}" | median)")
    # How much of the window each round trip carries: W / RTT is the most a window of W allows.
    r=$(awk -v w="$w" -v win="$sent_window" -v rtt="$rtt" 'BEGIN {printf "%.2f", w / (win / 1048576 / (rtt / 1000))}')
    printf '%6s %11s %11s %11s %9s %9s %11s %5s/%-5s\n' "$mib" "$l" "$w" "$c" "$(ratio "$w" "$c")" \
      "$(ratio "$w" "$l")" "$r" "$(printf '%s\n' "${peaks_lock[@]}" | median)" "$(printf '%s\n' "${peaks_win[@]}" | median)"
    echo "       MiB/s medians of $runs runs; lock-step on ${lock_mib} MiB; window W = $sent_window bytes"
    echo "       seconds: lock-step ${lock[*]}; windowed ${win[*]}; socat ${plain[*]}"
  done
}

sent_window=0
for link in $links; do
  case $link in
    loopback) use_loopback; measure "loopback" "" ;;
    delayed)
      tools/delay-link.sh up "$delay" >/dev/null
      use_link
      measure "delayed link, $delay ms each way (two namespaces, vde_switch + wirefilter)" "$lockstep_delayed_mib" ;;
    *) echo "bench-dcc: no link named $link" >&2; exit 2 ;;
  esac
done
echo
echo "goals: loopback win/socat >= 0.5; delayed win/lock >= 10 and W/RTT used >= 0.8; peak KiB flat across sizes"
