#!/usr/bin/env bash
# power-cut-wine.sh [moment...]: real power cuts of the whole Wine world with
# the real Update.exe, as root; on demand, not in CI. The Wine prefix (the
# registry files system.reg and user.reg, and drive C: with the install folder
# C:\power\install) is copied onto a loop-mounted ext4 image (noauto_da_alloc:
# a file rewritten in place is not written out at close, as on NTFS). Update.exe
# runs a pass from the update server on loopback; at the moment named the file
# system is shut down (EXT4_IOC_SHUTDOWN, NOLOGFLUSH: only what was committed
# survives) and the Wine world is ended, the image is mounted again, and the
# next start must leave the install all old (with the update offered again) or
# all new, files and registry rows and the version alike.
#
# A moment is a file of the install (f0, f20, Tarvo.dll: cut while the pass is
# held just before that file is renamed into place) or a number of seconds
# after the dialog said "업데이트가 완료되었습니다.". The default: f0 f20
# Tarvo.dll 0 3 5 15 40. Needs the win32 build (tools/build.sh win32).
# TARVO_POWER_CUT_MOUNT sets the image's mount options (default noauto_da_alloc).
set -euo pipefail
cd "$(dirname "$0")/.."
moments=("$@")
[ ${#moments[@]} -gt 0 ] || moments=(f0 f20 Tarvo.dll 0 3 5 15 40)
options=${TARVO_POWER_CUT_MOUNT-noauto_da_alloc}
build=build/win32
cmake --build --preset win32 --target update_power_cut >/dev/null
# shellcheck disable=SC1090,SC1091
. "$build/tests/e2e/kill_campaign.env"
tools/wine-env.sh start "$build/wine" >/dev/null
tests/tools/http_server_ctl.sh start "$server_dir" "$server_host" 80 >/dev/null
work=$(mktemp -d /var/tmp/tarvo-power-cut-wine.XXXXXX)
cleanup() {
  tests/tools/http_server_ctl.sh stop "$server_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "power cut of the Wine world: ext4 mounted with ${options:-defaults}; moments: ${moments[*]}"
unshare -m --propagation private bash -s "$(pwd)" "$work" "$options" "${moments[@]}" <<'INNER'
set -euo pipefail
repo=$1 work=$2 options=$3
[ -z "${TARVO_POWER_CUT_TRACE:-}" ] || set -x
shift 3
image=$work/disk.img mnt=$work/mnt state=$work/state
driver=$repo/build/win32/tests/e2e/update_power_cut.exe
mkdir -p "$mnt" "$state"
truncate -s 3G "$image"
mkfs.ext4 -q -F "$image"
mount_image() { mount -o "loop${options:+,$options}" "$image" "$mnt"; }
shut_down() {  # the file system shut down as by a power cut
  python3 -c 'import fcntl, os, struct, sys; fd = os.open(sys.argv[1], os.O_RDONLY); fcntl.ioctl(fd, 0x8004587D, struct.pack("I", 2))' "$mnt"
}
# The processes of the world on the image, found by their prefix (once the
# volume is cut off, wineserver -k cannot reach its server through it).
world_pids() { grep -lzx "WINEPREFIX=$mnt/prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true; }
end_world() {  # every process of that world, its server included, killed as by the power going
  local pids
  for _ in $(seq 100); do
    pids=$(world_pids)
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -9 $pids 2>/dev/null || true
    sleep 0.1
  done
}
settle_world() {  # the server's own end once its programs have ended: it saves the registry
  WINEPREFIX=$mnt/prefix wineserver -w >/dev/null 2>&1 || true
}
run() { "$repo/tools/wine-run.sh" "$mnt" "$driver" "$@"; }
statewin=$(printf 'Z:%s' "$state" | tr / '\\')

mount_image
cp -a "$repo/build/win32/wine/prefix" "$mnt/prefix"
cp "$repo/build/win32/wine/display" "$mnt/display"
sync
run reference "$statewin"
settle_world
umount "$mnt"
for moment in "$@"; do
  rm -f "$state/moment" "$state/before.state"
  mount_image
  run prepare "$statewin"
  # The state before is on the disk, as a machine that ran for a while has it.
  settle_world; sync
  case "$moment" in
    [0-9]*) at=complete delay=$moment ;;
    *) at="move:\\Update\\lib\\$moment" delay=0
       [ "$moment" != Tarvo.dll ] || at="move:\\Update\\Tarvo.dll" ;;
  esac
  run pass "$statewin" "$at" >/dev/null 2>&1 & pass=$!
  for _ in $(seq 1200); do
    [ -f "$state/moment" ] || ! kill -0 "$pass" 2>/dev/null && break
    sleep 0.1
  done
  if [ ! -f "$state/moment" ]; then
    echo "cut $moment: the pass never reached its moment"
    end_world; wait "$pass" || true; umount "$mnt"; continue
  fi
  sleep "$delay"
  shut_down
  end_world
  wait "$pass" || true
  umount "$mnt"
  mount_image
  registry=$(stat -c '%n %s' "$mnt/prefix/user.reg" "$mnt/prefix/system.reg" | sed "s|$mnt/prefix/||" | tr '\n' ' ')
  verdict=$(run check "$statewin" 2>&1 || true)
  settle_world
  umount "$mnt"
  printf 'cut %-9s: %s\n' "$moment" "$(printf '%s' "$verdict" | head -n 1)"
  printf '%s\n' "$verdict" | tail -n +2 | sed 's/^/    /'
  echo "    registry files after the cut: $registry"
done
INNER
