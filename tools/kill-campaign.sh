#!/usr/bin/env bash
# kill-campaign.sh [K] [SEED]: on demand, not in CI. K passes (20 by default) of
# the real Update.exe under Wine, each killed at a random point of the
# download, the unpacking, the install or the finish - half with
# TerminateProcess, half with kill -9 of its Linux process - and each followed
# by a normal start. Every run must end in one of the two allowed states (the
# one before the pass, or the complete one) with the update folder gone.
# Needs the win32 build (tools/build.sh win32); prints one line per run and a
# table of the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
seed=${2:-$RANDOM}
build=build/win32
cmake --build --preset win32 --target update_kill_campaign >/dev/null
# shellcheck disable=SC1090,SC1091
. "$build/tests/e2e/kill_campaign.env"
tools/wine-env.sh start "$build/wine" >/dev/null
tests/tools/http_server_ctl.sh start "$server_dir" "$server_host" 80 >/dev/null
killdir=$(mktemp -d "${TMPDIR:-/tmp}/kill-campaign.XXXXXX")
cleanup() {
  [ -z "${watcher:-}" ] || kill "$watcher" 2>/dev/null || true
  tests/tools/http_server_ctl.sh stop "$server_dir" >/dev/null 2>&1 || true
  rm -rf "$killdir"
}
trap cleanup EXIT

# kill -9 on request: the campaign names the install folder of the updater
# it wants killed; its Wine process carries that path on its command line.
(
  while :; do
    if [ -f "$killdir/request" ]; then
      name=$(cat "$killdir/request")
      rm -f "$killdir/request"
      for pid in $(pgrep -f -- "$name\\\\Update.exe" || true); do kill -9 "$pid" 2>/dev/null || true; done
      : > "$killdir/done"
    fi
    sleep 0.01
  done
) &
watcher=$!

echo "kill campaign: $runs runs, seed $seed"
winkill=$(eval "$(tools/wine-env.sh env "$build/wine")"; winepath -w "$killdir")
tools/wine-run.sh "$build/wine" "$build/tests/e2e/update_kill_campaign.exe" "$runs" "$seed" "$winkill"
