#!/usr/bin/env bash
# power-cut.sh [files]: real power cuts of a native install pass, as root. A
# loop-mounted ext4 image (noauto_da_alloc: a file rewritten in place is not
# written out at close, as on NTFS) holds an install of <files> files (default
# 50); a pass installs a new version, and the file system is shut down
# (EXT4_IOC_SHUTDOWN, NOLOGFLUSH: only what was committed survives) at once
# after the pass and 3, 7 and 15 s later, and once during it; mounted again,
# the next start plays back and the install must be all old or all new.
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-50}
build=${TARVO_BENCH_BUILD:-build/bench-install-native}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_BENCH_AREAS=install \
  -DTARVO_TESTS=OFF >/dev/null
cmake --build "$build" --target install_power_cut >/dev/null
tool=$(pwd)/$build/bench/install/install_power_cut
work=$(mktemp -d /var/tmp/tarvo-power-cut.XXXXXX)
trap 'rm -rf "$work"' EXIT
exec unshare -m --propagation private bash -s "$tool" "$work" "$files" <<'INNER'
set -euo pipefail
tool=$1 work=$2 files=$3
image=$work/disk.img mnt=$work/mnt
mkdir -p "$mnt"
truncate -s 256M "$image"
mkfs.ext4 -q -F "$image"
cut() {  # the file system shut down as by a power cut
  python3 -c 'import fcntl, os, struct, sys; fd = os.open(sys.argv[1], os.O_RDONLY); fcntl.ioctl(fd, 0x8004587D, struct.pack("I", 2))' "$mnt"
}
for when in during 0 3 7 15; do
  mount -o loop,noauto_da_alloc "$image" "$mnt"
  rm -rf "$mnt/world"; mkdir -p "$mnt/world"
  export TARVO_REGISTRY_FILE=$mnt/registry.db
  "$tool" prepare "$mnt/world" "$files"
  if [ "$when" = during ]; then
    "$tool" pass "$mnt/world" "$files" >/dev/null & pass=$!
    sleep 0.05; cut; wait "$pass" || true
  else
    "$tool" pass "$mnt/world" "$files" >/dev/null
    sleep "$when"; cut
  fi
  umount "$mnt"; mount -o loop,noauto_da_alloc "$image" "$mnt"
  printf 'cut %-6s: %s\n' "$when" "$("$tool" check "$mnt/world" "$files" || true)"
  umount "$mnt"
done
INNER
