#!/usr/bin/env bash
# bench-delta.sh [runs]: binary patches. For each case it makes the patch as
# update-sign does (librsync) and prints its size against the new file's, then
# times the updater's patch reader (native, and the Win32 build under Wine)
# against librsync's own patcher (`rdiff patch`) on the same base and patch,
# alternating, and prints the medians (5 runs by default), the rates in MiB of
# result per second and the ratios. Every result is checked against the new
# file's SHA-256; the native reader's peak resident memory is printed too.
# The reader's time includes the result's SHA-256, which rdiff
# does not take; the reader alone (stdio files, no hash) is timed too. Cases:
#  - one byte changed in the middle of a 200 MiB file;
#  - 1 MiB inserted in the middle of a 64 MiB file.
# Knobs: DELTA_BENCH_WINE=0 leaves the Wine runs out.
set -eEuo pipefail
shopt -s inherit_errexit
trap 'echo "bench-delta: failed (line $LINENO): $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
runs=${1:-5}
with_wine=${DELTA_BENCH_WINE:-1}
command -v rdiff >/dev/null || { echo "bench-delta: rdiff is missing (tools/install-deps.sh)" >&2; exit 1; }
. tools/bench-common.sh
bench_work delta
bench_build native delta_bench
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
  made=$($native make "$work/base" "$work/new" "$work/patch")
  read -r patch_bytes file_bytes choice <<<"$made"
  printf '%s (%d MiB): patch %d bytes (%.3f MiB, %.3f %% of the file): %s\n' "$name" "$mib" "$patch_bytes" \
    "$(echo "$patch_bytes / 1048576" | bc -l)" "$(echo "100 * $patch_bytes / $file_bytes" | bc -l)" "$choice"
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

printf '%d runs each, medians\n' "$runs"
head -c $((200 << 20)) /dev/urandom > "$work/base"
cp "$work/base" "$work/new"
printf '\x5a' | dd of="$work/new" bs=1 seek=$((100 << 20)) conv=notrunc status=none
cmp -s "$work/base" "$work/new" && printf '\xa5' | dd of="$work/new" bs=1 seek=$((100 << 20)) conv=notrunc status=none
measure "one byte changed mid-file"

head -c $((64 << 20)) /dev/urandom > "$work/base"
{ head -c $((32 << 20)) "$work/base"; head -c $((1 << 20)) /dev/urandom; tail -c +$(((32 << 20) + 1)) "$work/base"; } \
  > "$work/new"
measure "1 MiB inserted mid-file"
