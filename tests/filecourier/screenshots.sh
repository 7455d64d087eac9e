#!/usr/bin/env bash
# screenshots.sh <wine dir> <FileCourier.exe> <host program> <send driver> <artefact dir>
# Shows the transfer dialog under Wine in its receive and its send layout and
# saves a picture of the window for each (receive.png, send.png). Fails when a
# dialog does not come up, or the send dialog does not end with code 2 at its
# close button. The programs get a display of their own, so that windows of
# tests running meanwhile stay out of the pictures.
set -euo pipefail
wine_dir=$1
program=$2
host_program=$3
send_driver=$4
out=$5
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
rm -f "$out/receive.png" "$out/send.png"
eval "$("$here/tools/wine-env.sh" env "$wine_dir")"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$here/tools/x-display.sh" stop "$work/x"
  rm -rf "$work"
}
trap cleanup EXIT

winpath() { winepath -w "$1" 2>/dev/null; }

# A display of its own, with a window manager as on a desktop.
"$here/tools/x-display.sh" start "$work/x" 200
DISPLAY=$(cat "$work/x/display")
export DISPLAY

# A window whose title matches, visible on the display (bounded, generous wait).
wait_window() {
  for _ in $(seq 600); do
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "screenshots: no window '$1'" >&2
  return 1
}

# The window as the user sees it, with the frame and caption around it (the
# window manager's frame window holds Wine's window).
shoot() {
  local id root parent
  id=$(xdotool search --onlyvisible --name "$1" | head -n 1)
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  while parent=$(xwininfo -children -id "$id" | awk '/Parent window id:/ {print $4}') &&
        [ -n "$parent" ] && [ "$parent" != "$root" ]; do
    id=$parent
  done
  import -window "$id" "$2"
}

# The chat host: a window that takes the offer lines.
mkdir -p "$work/save" "$work/temp"
wine "$host_program" "$(winpath "$work/host.log")" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do grep -q '^ready' "$work/host.log" 2>/dev/null && break; sleep 0.1; done
host=$(awk '/^ready/ {print $2}' "$work/host.log")
[ -n "$host" ] || { echo "screenshots: the host did not start" >&2; exit 1; }

# Receive layout: waits for the receive button.
wine "$program" RECV 보고서_2024.txt 친구 2130706433 5000 3460300 "$(winpath "$work/save")" \
  "$(winpath "$work/temp")" "$host" >/dev/null 2>&1 &
pids+=($!)
wait_window '파일 받기'
sleep 1  # let the first paint finish
shoot '파일 받기' "$out/receive.png"

# Send layout: the driver starts the send, answers its file dialog with the
# path, and presses the close button once the picture is taken.
printf 'x%.0s' $(seq 5000) > "$work/Report 2024.txt"
wine "$send_driver" "$(winpath "$work/shot-taken")" "$(winpath "$work/Report 2024.txt")" \
  "$(winpath "$program")" SEND '@친구' "$host" >/dev/null 2>&1 &
driver=$!
pids+=($driver)
wait_window 'Report_2024.txt'
sleep 1
shoot 'Report_2024.txt' "$out/send.png"
touch "$work/shot-taken"
wait "$driver" || { echo "screenshots: the send dialog did not end with code 2" >&2; exit 1; }
echo "screenshots: $out/receive.png $out/send.png"
