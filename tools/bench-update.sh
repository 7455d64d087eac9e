#!/usr/bin/env bash
# bench-update.sh [runs]: the whole Update.exe pass under Wine, as a user meets
# it, against curl + unzip of the same archive.
# Builds a release Update.exe (bench/update) that asks a loopback update server
# for a signed document offering one archive: 1 KiB or 64 MiB of random bytes,
# installed by one COPY row. Each run (default 5, alternating: the trivial
# window, the 1 KiB pass, curl + unzip of it, the 64 MiB pass, curl + unzip of
# it) starts from an install folder of version 1.0. The hand (update_pass.exe)
# starts Update.exe, presses the update button as soon as the dialog shows and
# records each event. Prints the medians of: the start to the dialog against a
# trivial window program's start, the click to the client's restart, the cost
# of the 64 MiB (a big pass less a 1 KiB pass) against curl + unzip, the
# ratios, and the median timeline of both passes. Runs in the Wine world of
# tools/wine-env.sh (Xvfb with a window manager when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}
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

# The archives, their documents (signed as the publisher signs them) and the server.
server=$work/server
mkdir -p "$server/root" "$work/payload"
declare -A bytes=([small]=1024 [big]=$((64 << 20)))
for size in small big; do
  mkdir -p "$work/payload/$size" "$work/docs/$size"
  head -c "${bytes[$size]}" /dev/urandom > "$work/payload/$size/payload.bin"
  (cd "$work/payload/$size" && zip -q -X "$server/root/$size.zip" payload.bin)
  printf '[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=http://%s/%s.zip\r\n[FILES]\r\nCOPY=<TARGETDIR>,payload.bin\r\n[END]\r\n' \
    "$server_host" "$size" > "$work/docs/$size/UpdateInfo_279.php"
  "$sign_tool" sign "$work/docs/$size/UpdateInfo_279.php" --key "$private_key" --archives "$server/root" --resign \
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

# One timed pass; its timeline goes to $work/pass-<size>-<n>.
pass() {
  local size=$1 n=$2 out="$work/pass-$1-$2"
  prepare "$size"
  wine "$program/update_pass.exe" pass "$(win "$install/Update.exe")" "$(win "$install/Tarvo.started")" \
    2>"$out.err" | tr -d '\r' > "$out" ||
    fail "the $size pass failed: $(cat "$out"; grep -a update_pass "$out.err" | iconv -f CP949 -t UTF-8 -c)"
  cmp -s "$install/payload.bin" "$work/payload/$size/payload.bin" || fail "the $size pass did not install the payload"
  [ ! -d "$install/Update" ] || fail "the $size pass left its update folder"
}
trivial() {
  wine "$program/update_pass.exe" trivial "$(win "$program/trivial_window.exe")" 2>/dev/null | tr -d '\r' |
    awk '$2 == "window" {print $1}'
}
# curl + unzip of the archive, in milliseconds.
curl_unzip() {
  local size=$1 t0 t1
  rm -rf "$work/plain"; mkdir -p "$work/plain"
  t0=$(date +%s%N)
  curl -s -o "$work/plain/$size.zip" "http://$server_host/$size.zip"
  unzip -q -o "$work/plain/$size.zip" -d "$work/plain/out"
  t1=$(date +%s%N)
  cmp -s "$work/plain/out/payload.bin" "$work/payload/$size/payload.bin" || fail "curl + unzip gave other bytes"
  echo $(((t1 - t0) / 1000000))
}
# The time of an event in a timeline.
at() { awk -v e="$2" '{t=$1; $1=""; sub(/^ /, ""); if ($0 == e) {print t; exit}}' "$1"; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { echo "scale=2; $1 / $2" | bc; }

pass small 0 >/dev/null  # the first start in a new prefix is slow
echo "bench-update: $runs alternating runs; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A t=()
for n in $(seq "$runs"); do
  t[trivial]+="$(trivial) "
  for size in small big; do
    pass "$size" "$n"
    f="$work/pass-$size-$n"
    t[dialog_$size]+="$(at "$f" dialog) "
    t[restart_$size]+="$(echo "$(at "$f" client) - $(at "$f" click)" | bc) "
    t[curl_$size]+="$(curl_unzip "$size") "
  done
done
declare -A m=()
for k in "${!t[@]}"; do m[$k]=$(printf '%s\n' ${t[$k]} | median); done
row() { printf '%-44s %9s ms   (%s)\n' "$1" "${m[$2]}" "${t[$2]% }"; }
row "trivial window program: start to window" trivial
row "Update.exe 1 KiB: start to dialog" dialog_small
row "Update.exe 64 MiB: start to dialog" dialog_big
row "Update.exe 1 KiB: click to client restart" restart_small
row "Update.exe 64 MiB: click to client restart" restart_big
row "curl + unzip 1 KiB" curl_small
row "curl + unzip 64 MiB" curl_big
extra=$(echo "${m[dialog_small]} - ${m[trivial]}" | bc)
marginal=$(echo "${m[restart_big]} - ${m[restart_small]}" | bc)
plain_marginal=$(echo "${m[curl_big]} - ${m[curl_small]}" | bc)
echo "start to dialog, beyond a trivial program: $extra ms (at most 500)"
echo "click to restart, 1 KiB: ${m[restart_small]} ms (at most 1500)"
echo "the 64 MiB: $marginal ms; curl + unzip: ${m[curl_big]} ms (its own 64 MiB less 1 KiB: $plain_marginal ms);" \
  "ratio $(ratio "$marginal" "${m[curl_big]}") (at most 1.5), against the plain marginal $(ratio "$marginal" "$plain_marginal")"

# The median time of each event, from the start, for both sizes.
for size in small big; do
  echo "timeline, ${bytes[$size]} bytes (ms from the start; median of $runs):"
  cut -d' ' -f2- "$work/pass-$size-1" | while IFS= read -r event; do
    times=$(for n in $(seq "$runs"); do at "$work/pass-$size-$n" "$event"; done | median)
    printf '  %9s  %s\n' "$times" "$event"
  done
done

# With TARVO_BENCH_TRACE=1 (and a build with -DTARVO_TRACE=ON in
# TARVO_BENCH_BUILD), one more pass of each size with the program's own trace
# and Wine's clock: where inside the steps the time goes.
if [ -n "${TARVO_BENCH_TRACE:-}" ]; then
  for size in small big; do
    echo "trace, ${bytes[$size]} bytes (Wine's clock, s):"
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
