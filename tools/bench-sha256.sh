#!/usr/bin/env bash
# bench-sha256.sh [runs] [MiB]: what hashing an archive while it is written
# costs. Builds release copies (native: OpenSSL; Win32: CNG under Wine) of
# bench/crypto/sha256_bench, hashes one random file in the download engine's
# 4096-byte pieces, alternating with `sha256sum` on the same file, checks that
# the digests agree, and prints the median seconds, the rate and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
mib=${2:-256}
. tools/bench-common.sh
bench_work sha256
bench_build native sha256_bench
bench_build win32 sha256_bench

head -c $((mib << 20)) /dev/urandom > "$work/data.bin"
expected=$(sha256sum "$work/data.bin" | cut -d' ' -f1)
bench_wine_prefix

check() { # digest seconds -> seconds, after comparing the digest
  [ "$1" = "$expected" ] || { echo "bench-sha256: digest $1, expected $expected" >&2; exit 1; }
  echo "$2"
}
native=() wine=() tool=()
for _ in $(seq "$runs"); do
  native+=("$(check $(build/bench-native/bench/crypto/sha256_bench "$work/data.bin"))")
  wine+=("$(check $(wine build/bench-win32/bench/crypto/sha256_bench.exe "Z:$(echo "$work/data.bin" | tr / '\\')" | tr -d '\r'))")
  tool+=("$(seconds_of sha256sum "$work/data.bin")")
done
n=$(printf '%s\n' "${native[@]}" | median)
w=$(printf '%s\n' "${wine[@]}" | median)
t=$(printf '%s\n' "${tool[@]}" | median)
printf '%d MiB, %d runs, medians:\n' "$mib" "$runs"
printf '  native (OpenSSL), 4096-byte pieces: %.3f s  %.0f MiB/s\n' "$n" "$(echo "$mib / $n" | bc -l)"
printf '  Win32 (CNG under Wine), 4096-byte pieces: %.3f s  %.0f MiB/s\n' "$w" "$(echo "$mib / $w" | bc -l)"
printf '  sha256sum (whole run, file read included): %.3f s  %.0f MiB/s\n' "$t" "$(echo "$mib / $t" | bc -l)"
printf '  ratios to sha256sum: native %.2f, Win32 %.2f\n' "$(echo "$n / $t" | bc -l)" "$(echo "$w / $t" | bc -l)"
