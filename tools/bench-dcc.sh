#!/usr/bin/env bash
# bench-dcc.sh [runs]: FileCourier's transfers, medians of alternating runs (5
# by default) with the ratios they are judged by and the peak memory, on
# loopback and over a link with 25 ms of delay each way (tools/delay-link.sh).
#  - engine: the native engine's send, lock-step (one block per
#    acknowledgement) and windowed, against a plain TCP copy (socat), for 64
#    and 512 MiB;
#  - wine: the real FileCourier.exe under Wine (tools/wine-env.sh) sending to
#    the native engine's receiver, sending to a receiver as other clients are
#    (64 KiB reads, each acknowledged at once: dcc_bench acks), receiving from
#    a streaming sender (one that never waits for an acknowledgement), and
#    FileCourier.exe to FileCourier.exe, each against socat on the same link. A receive is timed from the press of
#    its receive button to the whole file in the save folder.
# Needs root for the namespaces; the link's packages are installed here when
# missing (they are for this benchmark only). Any failure stops the run with
# what failed.
# Knobs: DCC_BENCH_PARTS (default "engine wine"), DCC_BENCH_WINDOW (bytes; the
# program's own window by default), DCC_BENCH_SIZES (MiB, default "64 512"),
# DCC_BENCH_WINE_MIB (default 64), DCC_BENCH_PROGRAM (a FileCourier.exe to time
# instead of the one built here), DCC_BENCH_DELAY (ms each way, default 25),
# DCC_BENCH_LINKS (default "loopback delayed").
set -eEuo pipefail
# Failures inside $(...) stop the run too.
shopt -s inherit_errexit
trap 'echo "bench-dcc: failed (line $LINENO): $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
runs=${1:-5}
parts=${DCC_BENCH_PARTS:-engine wine}
wine_mib=${DCC_BENCH_WINE_MIB:-64}
window=${DCC_BENCH_WINDOW:-0}
sizes=${DCC_BENCH_SIZES:-64 512}
delay=${DCC_BENCH_DELAY:-25}
links=${DCC_BENCH_LINKS:-loopback delayed}
# Lock-step over the delayed link moves one block per round trip (about
# 0.14 MiB/s), whatever the size: it is timed on a smaller file.
lockstep_delayed_mib=1
link_name=tarvo-dcc-bench
export DELAY_LINK_NAME=$link_name DELAY_LINK_DIR=/tmp/$link_name

# Runs a command with its output kept aside, shown only when it fails.
quiet() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ $status != 0 ]; then
    cat "$log" >&2
    echo "bench-dcc: failed ($status): $*" >&2
  fi
  rm -f "$log"
  return $status
}

command -v socat >/dev/null || { echo "bench-dcc: socat is missing (tools/install-deps.sh)" >&2; exit 1; }
missing=()
command -v vde_switch >/dev/null || missing+=(vde-switch)
command -v wirefilter >/dev/null || missing+=(vde-wirefilter)
command -v ping >/dev/null || missing+=(iputils-ping)
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "bench-dcc: needs root (network namespaces)" >&2; exit 1; }
  quiet apt-get update -q
  DEBIAN_FRONTEND=noninteractive quiet apt-get install -y -q "${missing[@]}"
fi

# Native and Win32 builds of what is timed, only this folder of bench/.
quiet cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF \
  -DTARVO_BENCH_AREAS=dcc
quiet cmake --build build/bench --target dcc_bench
bench=$(pwd)/build/bench/bench/dcc/dcc_bench
if [[ " $parts " == *" wine "* ]]; then
  command -v wine >/dev/null || { echo "bench-dcc: wine is missing (tools/install-deps.sh)" >&2; exit 1; }
  quiet cmake -S . -B build/bench-win32 -G Ninja --toolchain cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
    -DTARVO_BENCH=ON -DTARVO_TESTS=OFF -DTARVO_BENCH_AREAS=dcc
  quiet cmake --build build/bench-win32 --target FileCourier courier_driver
fi
program=${DCC_BENCH_PROGRAM:-$(pwd)/build/bench-win32/filecourier/FileCourier.exe}
driver=$(pwd)/build/bench-win32/bench/dcc/courier_driver.exe
# Two Wine worlds, kept between runs: one for each end of the link, since a
# world's sockets belong to the network namespace its wineserver runs in.
wine_a=$(pwd)/build/bench-wine/a wine_b=$(pwd)/build/bench-wine/b
work=$(mktemp -d /tmp/tarvo-bench-dcc.XXXXXX)
wine_started=0
cleanup() {
  tools/delay-link.sh down >/dev/null 2>&1 || true
  if [ $wine_started = 1 ]; then
    tools/wine-env.sh stop "$wine_b" >/dev/null 2>&1 || true
    tools/wine-env.sh stop "$wine_a" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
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

# The same bytes through socat, file to file, 1 MiB a call (its default of
# 8 KiB makes socat itself the limit); prints the seconds.
socat_run() {
  local file=$1 port listener="" start i attempt
  rm -f "$work/plain.bin"
  # A port below the system's ephemeral range (32768 up), where no
  # connection of another program sits; another when it is taken all the same.
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 12000))
    "${on_b[@]}" socat -u -b 1048576 "TCP-LISTEN:$port,bind=$addr_b,reuseaddr" "OPEN:$work/plain.bin,creat,trunc" \
      2>"$work/socat.err" &
    listener=$!
    for i in $(seq 200); do
      "${on_b[@]}" ss -ltnH "sport = :$port" | grep -q . && break
      kill -0 "$listener" 2>/dev/null || break
      sleep 0.01
    done
    kill -0 "$listener" 2>/dev/null && break
    wait "$listener" || true
    listener=""
  done
  [ -n "$listener" ] || { cat "$work/socat.err" >&2; echo "bench-dcc: socat could not listen" >&2; return 1; }
  start=$(date +%s.%N)
  "${on_a[@]}" socat -u -b 1048576 "OPEN:$file" "TCP:$addr_b:$port"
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


# --- FileCourier.exe under Wine ---

# The Wine world of one end: its environment in this shell.
wine_world() { eval "$(tools/wine-env.sh env "$1")"; }

# Makes both worlds once (the first start of a prefix takes a while); the
# second shares the first one's display.
start_wine() {
  quiet tools/wine-env.sh start "$wine_a"
  wine_started=1
  ( wine_world "$wine_a"; quiet tools/wine-env.sh start "$wine_b" )
}

# Restarts the world's wineserver inside the namespace given as a command
# prefix (none: the root namespace): Wine's sockets are made by the server.
serve_world() {
  local dir=$1
  shift
  (
    wine_world "$dir"
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    "$@" wineserver -p >/dev/null 2>&1
    quiet "$@" wine cmd /c exit 0
  )
}

winpath() { (wine_world "$wine_a"; winepath -w "$1" 2>/dev/null); }
host_order() { awk -F. '{printf "%u", (($1 * 256 + $2) * 256 + $3) * 256 + $4}' <<<"$1"; }

# The driver's "port N" line, waited for; prints the port.
offered_port() {
  local out=$1 i
  for i in $(seq 600); do grep -q '^port ' "$out" 2>/dev/null && break; sleep 0.05; done
  awk '/^port /{print $2}' "$out" | tr -d '\r'
}

# FileCourier.exe in world A sends the file to the native receiver in B;
# prints "seconds peak_kib" (the receiver's time, the program's peak).
wine_send_run() {
  local file=$1 out=$work/wine-send.out folder=$work/received port seconds
  rm -rf "$folder" "$out"
  ( wine_world "$wine_a"; "${on_a[@]}" wine "$driver" send "$program" "$(winpath "$file")" >"$out" 2>"$out.err" ) &
  local sender=$!
  port=$(offered_port "$out")
  [ -n "$port" ] || { cat "$out.err" >&2; echo "bench-dcc: FileCourier.exe made no offer" >&2; return 1; }
  seconds=$("${on_b[@]}" "$bench" receive "$addr_a" "$port" "$(stat -c %s "$file")" "$(basename "$file")" "$folder")
  wait "$sender" || { cat "$out.err" >&2; echo "bench-dcc: FileCourier.exe's send did not complete" >&2; return 1; }
  cmp -s "$file" "$folder/save/$(basename "$file")" || { echo "bench-dcc: the received file differs" >&2; return 1; }
  echo "$seconds $(awk '/^peak_kib /{print $2}' "$out")"
}

# FileCourier.exe in world A sends the file to a receiver that acknowledges
# each read of up to 64 KiB, as other clients do; prints "seconds peak_kib".
wine_send_acks_run() {
  local file=$1 out=$work/wine-send.out port seconds
  rm -f "$out" "$work/acked.bin"
  ( wine_world "$wine_a"; "${on_a[@]}" wine "$driver" send "$program" "$(winpath "$file")" >"$out" 2>"$out.err" ) &
  local sender=$!
  port=$(offered_port "$out")
  [ -n "$port" ] || { cat "$out.err" >&2; echo "bench-dcc: FileCourier.exe made no offer" >&2; return 1; }
  seconds=$("${on_b[@]}" "$bench" acks "$addr_a" "$port" "$(stat -c %s "$file")" "$work/acked.bin")
  wait "$sender" || { cat "$out.err" >&2; echo "bench-dcc: FileCourier.exe's send did not complete" >&2; return 1; }
  cmp -s "$file" "$work/acked.bin" || { echo "bench-dcc: the acknowledging receiver's file differs" >&2; return 1; }
  echo "$seconds $(awk '/^peak_kib /{print $2}' "$out")"
}

# FileCourier.exe in world B receives what the sender on A offers (its
# "port N" line comes to the file given). Prints "seconds peak_kib": from the
# press of the receive button to the whole file in the save folder.
wine_receive_from() {
  local file=$1 out=$2 folder=$work/wine-received port size
  size=$(stat -c %s "$file")
  port=$(offered_port "$out")
  [ -n "$port" ] || { echo "bench-dcc: the sender made no offer" >&2; return 1; }
  (
    wine_world "$wine_b"
    "${on_b[@]}" wine "$driver" receive "$program" "$(winpath "$folder/save")\\$(basename "$file")" "$size" \
      "$(basename "$file")" bench "$(host_order "$addr_a")" "$port" "$size" "$(winpath "$folder/save")" \
      "$(winpath "$folder/temp")"
  ) | awk '/^peak_kib /{p=$2} !/^peak_kib /{s=$1} END {print s, p}'
}

fresh_receive_folder() { rm -rf "$work/wine-received"; mkdir -p "$work/wine-received/save" "$work/wine-received/temp"; }

# Waits for the sender, then checks the received file.
received_whole() {
  local file=$1 sender=$2 result=$3
  if [ -z "${result#* }" ]; then
    kill "$sender" 2>/dev/null || true
    echo "bench-dcc: FileCourier.exe's receive failed" >&2
    return 1
  fi
  wait "$sender" || { echo "bench-dcc: the sender did not complete" >&2; return 1; }
  cmp -s "$file" "$work/wine-received/save/$(basename "$file")" ||
    { echo "bench-dcc: FileCourier.exe's file differs" >&2; return 1; }
}

# From the native streaming sender on A.
wine_receive_run() {
  local file=$1 out=$work/stream.out r
  fresh_receive_folder
  rm -f "$out"
  "${on_a[@]}" "$bench" stream "$file" >"$out" &
  local sender=$!
  r=$(wine_receive_from "$file" "$out")
  received_whole "$file" $sender "$r"
  echo "$r"
}

# FileCourier.exe in A to FileCourier.exe in B; prints "seconds peak_kib
# peak_kib" (the receiver's time; the sender's and the receiver's peaks).
wine_pair_run() {
  local file=$1 out=$work/wine-send.out r
  fresh_receive_folder
  rm -f "$out"
  ( wine_world "$wine_a"; "${on_a[@]}" wine "$driver" send "$program" "$(winpath "$file")" >"$out" 2>"$out.err" ) &
  local sender=$!
  r=$(wine_receive_from "$file" "$out")
  received_whole "$file" $sender "$r" || { cat "$out.err" >&2; return 1; }
  echo "$r $(awk '/^peak_kib /{print $2}' "$out")"
}

measure_wine() {
  local label=$1 mib=$wine_mib rtt file
  rtt=$(round_trip_ms)
  file=$work/w$mib.bin
  [ -f "$file" ] || head -c $((mib << 20)) /dev/urandom >"$file"
  local send=() acked=() recv=() pair=() plain=() peaks_send=() peaks_acked=() peaks_recv=() peaks_pair=() r s p q
  for _ in $(seq "$runs"); do
    r=$(wine_send_run "$file")
    read -r s p <<<"$r" && send+=("$s") peaks_send+=("$p")
    r=$(wine_send_acks_run "$file")
    read -r s p <<<"$r" && acked+=("$s") peaks_acked+=("$p")
    r=$(wine_receive_run "$file")
    read -r s p <<<"$r" && recv+=("$s") peaks_recv+=("$p")
    r=$(wine_pair_run "$file")
    read -r s p q <<<"$r" && pair+=("$s") peaks_pair+=("$q/$p")
    plain+=("$(socat_run "$file")")
  done
  local c
  c=$(rate "$mib" "$(printf '%s\n' "${plain[@]}" | median)")
  echo
  echo "== FileCourier.exe under Wine, $label: round trip $rtt ms (ping, mean of 10); $mib MiB =="
  printf '%-40s %10s %10s %7s %15s\n' work MiB/s socat ratio 'peak KiB'
  wine_row() {
    local name=$1 peaks=$2
    shift 2
    local w
    w=$(rate "$mib" "$(printf '%s\n' "$@" | median)")
    printf '%-40s %10s %10s %7s %15s\n' "$name" "$w" "$c" "$(ratio "$w" "$c")" "$peaks"
  }
  wine_row "FileCourier.exe sends" "$(printf '%s\n' "${peaks_send[@]}" | median)" "${send[@]}"
  wine_row "FileCourier.exe sends (ack-each-read peer)" "$(printf '%s\n' "${peaks_acked[@]}" | median)" "${acked[@]}"
  wine_row "FileCourier.exe receives (streaming)" "$(printf '%s\n' "${peaks_recv[@]}" | median)" "${recv[@]}"
  wine_row "FileCourier.exe to FileCourier.exe" "${peaks_pair[0]}" "${pair[@]}"
  echo "       MiB/s medians of $runs runs; peaks: the program's (send/receive for the pair, first run)"
  echo "       seconds: send ${send[*]}; ack-each-read ${acked[*]}; receive ${recv[*]}; pair ${pair[*]}; socat ${plain[*]}"
  echo "       program: $program"
}

sent_window=0
wine_part() { [[ " $parts " == *" wine "* ]]; }
if wine_part; then start_wine; fi
for link in $links; do
  case $link in
    loopback)
      use_loopback
      label=loopback
      if wine_part; then serve_world "$wine_a"; serve_world "$wine_b"; fi ;;
    delayed)
      quiet tools/delay-link.sh up "$delay"
      use_link
      label="delayed link, $delay ms each way (two namespaces, vde_switch + wirefilter)"
      if wine_part; then serve_world "$wine_a" "${on_a[@]}"; serve_world "$wine_b" "${on_b[@]}"; fi ;;
    *) echo "bench-dcc: no link named $link" >&2; exit 2 ;;
  esac
  if [[ " $parts " == *" engine "* ]]; then
    if [ "$link" = delayed ]; then measure "$label" "$lockstep_delayed_mib"; else measure "$label" ""; fi
  fi
  if wine_part; then measure_wine "$label"; fi
done
# The worlds' servers go back to the root namespace before the link goes.
if wine_part; then serve_world "$wine_a"; serve_world "$wine_b"; fi
echo
echo "goals: engine: loopback win/socat >= 0.5; delayed win/lock >= 10 and W/RTT used >= 0.8; peak KiB flat across sizes"
echo "       wine: every ratio >= 0.5 on loopback, >= 0.9 over the delayed link; peak KiB flat"
