#!/usr/bin/env bash
# small_volume.sh mount|unmount <dir> [size]: a small tmpfs at <dir>/volume for
# the disk-full tests (mounting needs root). Where mounting is refused the
# reason goes to <dir>/volume.refused, and the tests skip with it.
set -uo pipefail
cmd=${1:?mount|unmount}
dir=${2:?directory}
size=${3:-1m}
volume=$dir/volume
case "$cmd" in
  mount)
    mkdir -p "$volume"
    rm -f "$volume.refused"
    if mountpoint -q "$volume"; then umount "$volume" 2>/dev/null || umount -l "$volume"; fi
    if ! reason=$(mount -t tmpfs -o "size=$size,mode=0777" tmpfs "$volume" 2>&1); then
      echo "mount -t tmpfs -o size=$size was refused: ${reason:-no reason given}" > "$volume.refused"
      cat "$volume.refused"
    fi
    ;;
  unmount)
    if mountpoint -q "$volume"; then umount "$volume" 2>/dev/null || umount -l "$volume"; fi
    ;;
  *)
    echo "usage: small_volume.sh mount|unmount <dir> [size]" >&2
    exit 2
    ;;
esac
exit 0
