#!/usr/bin/env bash
# bench-delta.sh [runs]: binary patches. For each case it makes the patch as
# update-sign does (its own encoder) and prints its size against the new file's, then
# times the updater's patch reader (native, and the Win32 build under Wine)
# against librsync's own patcher (`rdiff patch`) on the same base and patch,
# alternating, and prints the medians (5 runs by default), the rates in MiB of
# result per second and the ratios. Every result is checked against the new
# file's SHA-256; the native reader's peak resident memory is printed too.
# The reader's time includes the result's SHA-256, which rdiff
# does not take; the reader alone (stdio files, no hash) is timed too. Cases:
#  - one byte changed in the middle of a 200 MiB file;
#  - 1 MiB inserted in the middle of a 64 MiB file;
#  - a release of 1,024 files of 64 KiB, 10 of them changed a little (8 bytes
#    mid-file), packed by update-sign pack with its patch archive: the bytes a
#    client at the old release downloads against the full archive (the
#    archive of every file, as a fresh install gets it) and against the
#    archive of the changed files only (what pack ships without patches).
#  - the one-byte change again, as a client fetches it over a link with 25 ms
#    of delay each way (50 ms round trip; tools/delay-link.sh, as root): the
#    full archive fetched and unpacked, against the patch archive fetched,
#    unpacked and applied to the base, both from update-sign pack's output
#    served by a plain HTTP server at the far end; medians and the ratio.
# The maker's own time and peak memory are printed with each patch, and the
# Win32 maker's time (its patch must be the native one byte for byte).
# Knobs: DELTA_BENCH_WINE=0 leaves the Wine runs out; DELTA_BENCH_LINK=0 the
# delayed link.
set -eEuo pipefail
shopt -s inherit_errexit
trap 'echo "bench-delta: failed (line $LINENO): $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
runs=${1:-5}
with_wine=${DELTA_BENCH_WINE:-1}
with_link=${DELTA_BENCH_LINK:-1}
# A link of its own, beside any other benchmark's.
export DELAY_LINK_NAME=tarvo-dd DELAY_LINK_DIR=/tmp/tarvo-dd
command -v rdiff >/dev/null || { echo "bench-delta: rdiff is missing (tools/install-deps.sh)" >&2; exit 1; }
. tools/bench-common.sh
bench_work delta
bench_build native delta_bench
bench_build native update-sign
native=build/bench-native/bench/delta/delta_bench
if [ "$with_wine" = 1 ]; then
  bench_build win32 delta_bench
  bench_wine_prefix
fi
z() { echo "Z:$1" | tr / '\\'; }

checked() { # "seconds digest [peak]" -> seconds, after comparing the digest with the new file's
  set -- $1
  [ "${3:--}" = - ] || echo "$3" > "$work/peak"
  [ "$2" = "$expected" ] || { echo "bench-delta: result $2, expected $expected" >&2; exit 1; }
  echo "$1"
}

# case name, then the base and new files made in $work/base and $work/new.
measure() {
  local name=$1 mib made patch_bytes file_bytes choice
  mib=$(( $(stat -c %s "$work/new") >> 20 ))
  expected=$(sha256sum "$work/new" | cut -d' ' -f1)
  local start end make_kib
  start=$(date +%s.%N)
  made=$(/usr/bin/time -f %M -o "$work/make.kib" $native make "$work/base" "$work/new" "$work/patch")
  end=$(date +%s.%N)
  make_kib=$(cat "$work/make.kib")
  read -r patch_bytes file_bytes choice <<<"$made"
  printf '%s (%d MiB): patch %d bytes (%.3f MiB, %.3f %% of the file): %s\n' "$name" "$mib" "$patch_bytes" \
    "$(echo "$patch_bytes / 1048576" | bc -l)" "$(echo "100 * $patch_bytes / $file_bytes" | bc -l)" "$choice"
  printf '  maker, native:        %.3f s (WriteDelta), peak %d KiB\n' "$(echo "$end - $start" | bc -l)" \
    "$make_kib"
  if [ "$with_wine" = 1 ]; then
    start=$(date +%s.%N)
    wine build/bench-win32/bench/delta/delta_bench.exe make "$(z "$work/base")" "$(z "$work/new")" \
      "$(z "$work/patch.win32")" >/dev/null
    end=$(date +%s.%N)
    cmp -s "$work/patch" "$work/patch.win32" || { echo "bench-delta: the Win32 maker made another patch" >&2; exit 1; }
    printf '  maker, Win32 (Wine):  %.3f s, the same patch byte for byte\n' "$(echo "$end - $start" | bc -l)"
  fi
  local ours=() theirs=() wine=() bare=()
  for _ in $(seq "$runs"); do
    ours+=("$(checked "$($native apply "$work/base" "$work/patch" "$work/result")")")
    rm -f "$work/rdiff.out"
    theirs+=("$(seconds_of rdiff patch "$work/base" "$work/patch" "$work/rdiff.out")")
    [ "$(sha256sum "$work/rdiff.out" | cut -d' ' -f1)" = "$expected" ] || {
      echo "bench-delta: rdiff's result differs" >&2
      exit 1
    }
    bare+=("$($native bare "$work/base" "$work/patch" "$work/result")")
    [ "$(sha256sum "$work/result" | cut -d' ' -f1)" = "$expected" ] || {
      echo "bench-delta: the bare reader's result differs" >&2
      exit 1
    }
    if [ "$with_wine" = 1 ]; then
      wine+=("$(checked "$(wine build/bench-win32/bench/delta/delta_bench.exe apply "$(z "$work/base")" \
        "$(z "$work/patch")" "$(z "$work/result")" | tr -d '\r')")")
    fi
  done
  local o t h
  o=$(printf '%s\n' "${ours[@]}" | median)
  t=$(printf '%s\n' "${theirs[@]}" | median)
  h=$(printf '%s\n' "${bare[@]}" | median)
  printf '  reader, native:       %.3f s  %6.0f MiB/s  (the result hashed as it is written), peak %d KiB\n' "$o" \
    "$(echo "$mib / $o" | bc -l)" "$(cat "$work/peak")"
  printf '  reader alone, native: %.3f s  %6.0f MiB/s  (no hash, as rdiff)\n' "$h" "$(echo "$mib / $h" | bc -l)"
  printf '  rdiff patch:          %.3f s  %6.0f MiB/s  (whole run)\n' "$t" "$(echo "$mib / $t" | bc -l)"
  printf '  ratios to rdiff:      reader %.2f, reader alone %.2f\n' "$(echo "$o / $t" | bc -l)" \
    "$(echo "$h / $t" | bc -l)"
  if [ "$with_wine" = 1 ]; then
    local w
    w=$(printf '%s\n' "${wine[@]}" | median)
    printf '  reader, Win32 (Wine): %.3f s  %6.0f MiB/s  ratio to rdiff %.2f\n' "$w" "$(echo "$mib / $w" | bc -l)" \
      "$(echo "$w / $t" | bc -l)"
  fi
}

# The client's two roads over the delayed link, from update-sign pack's output
# for $work/base (1.0) and $work/new (1.1).
over_link() {
  local sign=build/bench-native/update/sign/update-sign a=(ip netns exec tarvo-dd-a) url=http://10.77.0.2:8080
  rm -rf "$work/l1.0" "$work/l1.1" "$work/lout" "$work/client"
  mkdir -p "$work/l1.0" "$work/l1.1" "$work/client"
  ln "$work/base" "$work/l1.0/big.dat"
  ln "$work/new" "$work/l1.1/big.dat"
  $sign keygen "$work/link.pem" "$work/link.pub" >/dev/null
  $sign pack --old "$work/l1.0" --old-version 1.0 --new "$work/l1.1" --version 1.1 --url "$url" \
    --out "$work/lout" --key "$work/link.pem" >/dev/null
  local full=update-1.1.zip patched=update-1.1-from-1.0.zip entry
  entry=$(unzip -Z1 "$work/lout/$patched" | grep 'big.dat$')
  tools/delay-link.sh up 25 >/dev/null
  trap 'tools/delay-link.sh down >/dev/null 2>&1; bench_cleanup' EXIT
  ip netns exec tarvo-dd-b python3 -m http.server 8080 --bind 10.77.0.2 --directory "$work/lout" \
    >"$work/http.log" 2>&1 &
  local server=$!
  for _ in $(seq 50); do "${a[@]}" curl -sf -o /dev/null "$url/$full" && break; sleep 0.1; done
  local whole=() delta=() start end
  for _ in $(seq "$runs"); do
    rm -f "$work/client/"*
    start=$(date +%s.%N)
    "${a[@]}" curl -sf -o "$work/client/full.zip" "$url/$full"
    unzip -p "$work/client/full.zip" big.dat > "$work/client/big.dat"
    end=$(date +%s.%N)
    whole+=("$(echo "$end - $start" | bc -l)")
    [ "$(sha256sum < "$work/client/big.dat" | cut -d' ' -f1)" = "$expected" ] || { echo "bench-delta: the full road differs" >&2; exit 1; }
    rm -f "$work/client/"*
    start=$(date +%s.%N)
    "${a[@]}" curl -sf -o "$work/client/patch.zip" "$url/$patched"
    unzip -p "$work/client/patch.zip" "$entry" > "$work/client/big.patch"
    checked "$($native apply "$work/base" "$work/client/big.patch" "$work/client/big.dat")" >/dev/null
    end=$(date +%s.%N)
    delta+=("$(echo "$end - $start" | bc -l)")
  done
  kill "$server"
  wait "$server" 2>/dev/null || true
  tools/delay-link.sh down >/dev/null
  local w d
  w=$(printf '%s\n' "${whole[@]}" | median)
  d=$(printf '%s\n' "${delta[@]}" | median)
  printf '  over 25 ms each way: full archive (%d bytes) fetched and unpacked %.3f s; patch archive (%d bytes)\n' \
    "$(stat -c %s "$work/lout/$full")" "$w" "$(stat -c %s "$work/lout/$patched")"
  printf '    fetched, unpacked and applied %.3f s; patch road / full road %.3f (%.1f times faster)\n' "$d" \
    "$(echo "$d / $w" | bc -l)" "$(echo "$w / $d" | bc -l)"
}

printf '%d runs each, medians\n' "$runs"
head -c $((200 << 20)) /dev/urandom > "$work/base"
cp "$work/base" "$work/new"
printf '\x5a' | dd of="$work/new" bs=1 seek=$((100 << 20)) conv=notrunc status=none
cmp -s "$work/base" "$work/new" && printf '\xa5' | dd of="$work/new" bs=1 seek=$((100 << 20)) conv=notrunc status=none
measure "one byte changed mid-file"
[ "$with_link" = 1 ] && over_link


head -c $((64 << 20)) /dev/urandom > "$work/base"
{ head -c $((32 << 20)) "$work/base"; head -c $((1 << 20)) /dev/urandom; tail -c +$(((32 << 20) + 1)) "$work/base"; } \
  > "$work/new"
measure "1 MiB inserted mid-file"

# The release: sizes only, no timing.
rm -rf "$work/r1.0" "$work/r1.1" "$work/empty" "$work/out" "$work/full"
mkdir -p "$work/r1.0" "$work/empty"
for i in $(seq -w 0 1023); do
  mkdir -p "$work/r1.0/d${i:0:2}"
  head -c 65536 /dev/urandom > "$work/r1.0/d${i:0:2}/f$i.bin"
done
cp -r "$work/r1.0" "$work/r1.1"
for n in $(seq 0 100 900); do
  i=$(printf '%04d' "$n")
  printf 'changed!' | dd of="$work/r1.1/d${i:0:2}/f$i.bin" bs=1 seek=32768 conv=notrunc status=none
done
sign=build/bench-native/update/sign/update-sign
$sign keygen "$work/key.pem" "$work/key.pub" >/dev/null
$sign pack --old "$work/empty" --new "$work/r1.1" --version 1.1 --url http://h/ --out "$work/full" \
  --key "$work/key.pem" >/dev/null
line=$($sign pack --old "$work/r1.0" --old-version 1.0 --new "$work/r1.1" --version 1.1 --url http://h/ \
  --out "$work/out" --key "$work/key.pem" | grep '^covers 1.0: ')
full=$(stat -c %s "$work/full/update-1.1.zip")
changed=$(stat -c %s "$work/out/update-1.1.zip")
patched=$(stat -c %s "$work/out/update-1.1-from-1.0.zip")
printf '1,024 files of 64 KiB, 10 changed by 8 bytes: %s\n' "$line"
printf '  full archive (every file): %d bytes; the changed files whole: %d bytes; the patch archive: %d bytes\n' \
  "$full" "$changed" "$patched"
printf '  a client at 1.0 downloads %.3f %% of the full archive, %.2f %% of the changed files whole\n' \
  "$(echo "100 * $patched / $full" | bc -l)" "$(echo "100 * $patched / $changed" | bc -l)"
