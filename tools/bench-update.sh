#!/usr/bin/env bash
# bench-update.sh [runs]: the whole Update.exe pass under Wine, as a user meets
# it, against curl + unzip + sync of the same archive.
# Builds a release Update.exe (bench/update) that asks a loopback update server
# for a signed document offering one archive, installed by one COPY row per
# file: 1 KiB in one file, and 64 MiB of random bytes in 1, 64, 1,024 and
# 10,000 files (BENCH_UPDATE_COUNTS), stored and deflated
# (BENCH_UPDATE_METHODS). Each run (default 3, alternating: the trivial window,
# then per archive its pass and curl + unzip + sync of it) starts from an
# install folder of version 1.0. The hand (update_pass.exe) starts Update.exe,
# presses the update button as soon as the dialog shows and records each event.
# Prints the medians of: the start to the dialog against a trivial window
# program's start, the click to the client's restart less the dialog's fixed
# timers (100 ms before the first step, 500 ms before the end) against
# curl + unzip + sync (the unpacked files flushed, as the pass makes them
# durable), the ratios, and the median timeline of each pass. Runs in the Wine
# world of tools/wine-env.sh (Xvfb with a window manager when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-3}
counts=${BENCH_UPDATE_COUNTS:-1 64 1024 10000}
methods=${BENCH_UPDATE_METHODS:-stored deflated}
work=$(mktemp -d /tmp/tarvo-bench-update.XXXXXX)
build=${TARVO_BENCH_BUILD:-build/bench-update-win32}
cleanup() {
  tests/tools/http_server_ctl.sh stop "$work/server" >/dev/null 2>&1 || true
  [ -d "$work/wine" ] && tools/wine-env.sh stop "$work/wine" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "bench-update: $*" >&2; exit 1; }

[ -x build/native/update/sign/update-sign ] || tools/build.sh native >/dev/null
cmake --build build/native --target update-sign >/dev/null
sign_tool=$root/build/native/update/sign/update-sign
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_BENCH_AREAS=update \
  -DTARVO_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" --target update_pass_program update_pass_client update_pass trivial_window >/dev/null
# shellcheck disable=SC1091
. "$build/update-pass/bench.env"
program=$bench_dir/program

# The archives, their documents (signed as the publisher signs them) and the
# server. A case is "small" (1 KiB, one file) or "<files>-<method>" (64 MiB).
server=$work/server
mkdir -p "$server/root" "$work/payload"
cases="small"
for n in $counts; do for method in $methods; do cases+=" $n-$method"; done; done
for c in $cases; do
  mkdir -p "$work/payload/$c" "$work/docs/$c"
  python3 - "$c" "$work/payload/$c" "$server/root/$c.zip" "$work/docs/$c/UpdateInfo_279.php" "$server_host" <<'PY'
import os, sys, zipfile
case, folder, archive, document, host = sys.argv[1:]
files, method = (1, "stored") if case == "small" else (int(case.split("-")[0]), case.split("-")[1])
total = 1024 if case == "small" else 64 << 20
names = ["payload.bin"] if files == 1 else [f"f{i:05d}.bin" for i in range(files)]
compression = zipfile.ZIP_DEFLATED if method == "deflated" else zipfile.ZIP_STORED
with zipfile.ZipFile(archive, "w", compression) as z:
    for i, name in enumerate(names):
        size = total // files + (1 if i < total % files else 0)
        data = os.urandom(size)
        open(os.path.join(folder, name), "wb").write(data)
        z.writestr(name, data)
rows = "".join(f"COPY=<TARGETDIR>,{name}\r\n" for name in names)
open(document, "w", newline="").write(
    f"[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=http://{host}/{case}.zip\r\n[FILES]\r\n{rows}[END]\r\n")
PY
  "$sign_tool" sign "$work/docs/$c/UpdateInfo_279.php" --key "$private_key" --archives "$server/root" --resign \
    >/dev/null
done
tests/tools/http_server_ctl.sh start "$server" "$server_host" 80

tools/wine-env.sh start "$work/wine" >/dev/null
eval "$(tools/wine-env.sh env "$work/wine")"
install=$work/install
win() { winepath -w "$1" 2>/dev/null; }

# An install folder of version 1.0 and the document of the size on the server.
prepare() {
  rm -rf "$install"
  mkdir -p "$install/config"
  cp "$program/Update.exe" "$program/Tarvo.exe" "$install/"
  python3 - "$install/config/tarvo.dat" "$datafile_key" <<'PY'
import sys
key = int(sys.argv[2], 0).to_bytes(4, "little")
head = b"T0100"
open(sys.argv[1], "wb").write(bytes(b ^ key[i % 4] for i, b in enumerate(head)) + b"data")
PY
  wine reg add 'HKCU\Software\Tarvo\Install' /v VerMain /d 1.0 /f >/dev/null 2>&1
  # The last pass recorded when its document was signed, and an older one would
  # be refused as a replay: each pass starts as the first.
  wine reg delete 'HKCU\Software\Tarvo\Install' /v SignedAt /f >/dev/null 2>&1 || true
  cp "$work/docs/$1/UpdateInfo_279.php" "$server/root/UpdateInfo_279.php"
}

# Whether every file of the payload folder is in the other folder, byte for byte.
same() {
  python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1:]
sys.exit(any(open(os.path.join(a, n), "rb").read() != open(os.path.join(b, n), "rb").read() for n in os.listdir(a)))
PY
}

# One timed pass; its timeline goes to $work/pass-<size>-<n>.
pass() {
  local size=$1 n=$2 out="$work/pass-$1-$2"
  prepare "$size"
  wine "$program/update_pass.exe" pass "$(win "$install/Update.exe")" "$(win "$install/Tarvo.started")" \
    2>"$out.err" | tr -d '\r' > "$out" ||
    fail "the $size pass failed: $(cat "$out"; grep -a update_pass "$out.err" | iconv -f CP949 -t UTF-8 -c)"
  same "$work/payload/$size" "$install" || fail "the $size pass did not install the payload"
  [ ! -d "$install/Update" ] || fail "the $size pass left its update folder"
}
trivial() {
  wine "$program/update_pass.exe" trivial "$(win "$program/trivial_window.exe")" 2>/dev/null | tr -d '\r' |
    awk '$2 == "window" {print $1}'
}
# curl + unzip + sync of the archive (each unpacked file flushed), in milliseconds.
curl_unzip() {
  local size=$1 t0 t1
  rm -rf "$work/plain"; mkdir -p "$work/plain"
  t0=$(date +%s%N)
  curl -s -o "$work/plain/$size.zip" "http://$server_host/$size.zip"
  unzip -q -o "$work/plain/$size.zip" -d "$work/plain/out"
  (cd "$work/plain/out" && find . -type f -print0 | xargs -0 sync)
  t1=$(date +%s%N)
  same "$work/payload/$size" "$work/plain/out" || fail "curl + unzip gave other bytes"
  echo $(((t1 - t0) / 1000000))
}
# The time of an event in a timeline.
at() { awk -v e="$2" '{t=$1; $1=""; sub(/^ /, ""); if ($0 == e) {print t; exit}}' "$1"; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { echo "scale=2; $1 / $2" | bc; }

pass small 0 >/dev/null  # the first start in a new prefix is slow
echo "bench-update: $runs alternating runs; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
timers=600  # timer 1001 (100 ms) and timer 1009 (500 ms): the dialog's own pace
declare -A t=()
for n in $(seq "$runs"); do
  t[trivial]+="$(trivial) "
  for c in $cases; do
    pass "$c" "$n"
    f="$work/pass-$c-$n"
    t[dialog_$c]+="$(at "$f" dialog) "
    t[restart_$c]+="$(echo "$(at "$f" client) - $(at "$f" click) - $timers" | bc) "
    t[curl_$c]+="$(curl_unzip "$c") "
  done
done
declare -A m=()
for k in "${!t[@]}"; do m[$k]=$(printf '%s\n' ${t[$k]} | median); done
extra=$(echo "${m[dialog_small]} - ${m[trivial]}" | bc)
echo "trivial window program, start to window: ${m[trivial]} ms; Update.exe, start to dialog: ${m[dialog_small]} ms" \
  "($extra ms more, at most 500)"
echo "click to restart less the $timers ms of timers, against curl + unzip + sync (ms, medians; runs in brackets):"
printf '  %-16s %9s %9s %7s   %s\n' archive pass curl+unzip ratio "download / unpack / install (ms)"
for c in $cases; do
  f="$work/pass-$c-1"
  steps=$(for n in $(seq "$runs"); do
    g="$work/pass-$c-$n"
    echo "$(at "$g" unpacking) - $(at "$g" downloading)" | bc
  done | median)
  unpack=$(for n in $(seq "$runs"); do
    g="$work/pass-$c-$n"
    echo "$(at "$g" installing) - $(at "$g" unpacking)" | bc
  done | median)
  install=$(for n in $(seq "$runs"); do
    g="$work/pass-$c-$n"
    echo "$(at "$g" finished) - $(at "$g" installing)" | bc
  done | median)
  printf '  %-16s %9s %9s %7s   %s / %s / %s   (%s; %s)\n' "$c" "${m[restart_$c]}" "${m[curl_$c]}" \
    "$(ratio "${m[restart_$c]}" "${m[curl_$c]}")" "$steps" "$unpack" "$install" "${t[restart_$c]% }" "${t[curl_$c]% }"
done
for method in $methods; do
  [ -n "${m[restart_10000-$method]:-}" ] && [ -n "${m[restart_1024-$method]:-}" ] &&
    echo "10,000 files against 1,024, $method: $(ratio "${m[restart_10000-$method]}" "${m[restart_1024-$method]}") x" \
      "the pass (at most 12), $(ratio "${m[curl_10000-$method]}" "${m[curl_1024-$method]}") x curl + unzip + sync"
done

# The median time of each event, from the start, for each archive.
for c in $cases; do
  echo "timeline, $c (ms from the start; median of $runs):"
  cut -d' ' -f2- "$work/pass-$c-1" | while IFS= read -r event; do
    times=$(for n in $(seq "$runs"); do at "$work/pass-$c-$n" "$event"; done | median)
    printf '  %9s  %s\n' "$times" "$event"
  done
done

# With TARVO_BENCH_TRACE=1 (and a build with -DTARVO_TRACE=ON in
# TARVO_BENCH_BUILD), one more pass of each size with the program's own trace
# and Wine's clock: where inside the steps the time goes.
if [ -n "${TARVO_BENCH_TRACE:-}" ]; then
  for size in $cases; do
    echo "trace, $size (Wine's clock, s):"
    prepare "$size"
    WINEDEBUG=+timestamp,+debugstr wine "$program/update_pass.exe" pass "$(win "$install/Update.exe")" \
      "$(win "$install/Tarvo.started")" 2>&1 >/dev/null | tr -d '\r' | python3 -c '
import re, sys
for line in sys.stdin.buffer:
    m = re.match(rb"([0-9.]+):[0-9a-f]+:[a-z]+:debugstr:OutputDebugStringA (.*)", line.rstrip())
    if m:
        text = re.sub(rb"\\x([0-9a-f]{2})", lambda x: bytes([int(x.group(1), 16)]), m.group(2))
        print("  " + m.group(1).decode() + " " + text.decode("cp949", "replace")[:140])
'
  done
fi
