#!/usr/bin/env bash
# demo-screenshots.sh: makes the README's pictures in docs/ again, as users see
# the dialogs: the demo's update dialog offered, downloading and finished, and
# FileCourier's dialog receiving and sending (the screenshot test). Both run on
# Xvfb with a window manager (tools/x-display.sh), whatever display this
# machine has.
set -euo pipefail
cd "$(dirname "$0")/.."
env -u DISPLAY tools/demo.sh
ctest --preset win32 -R '^filecourier_screenshots$' --output-on-failure
shots=build/win32/artifacts
copy() {
  local from=$1 to=$2
  # shellcheck disable=SC2086
  set -- $from
  [ -f "$1" ] || { echo "demo-screenshots: no picture $from" >&2; exit 1; }
  cp "$1" "docs/$to"
  echo "docs/$to"
}
copy "$shots/demo-1-offered.png" update-offered.png
copy "$shots/demo-*-downloading.png" update-downloading.png
copy "$shots/demo-*-finished.png" update-finished.png
copy "$shots/receive.png" filecourier-receive.png
copy "$shots/send.png" filecourier-send.png
