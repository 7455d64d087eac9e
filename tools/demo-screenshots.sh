#!/usr/bin/env bash
# demo-screenshots.sh: makes the README's pictures in docs/ again, as users see
# the dialogs: the demo's update dialog offered, downloading and finished, and
# FileCourier's dialog receiving and sending (its screenshot script), at 96 and
# at 144 DPI. All run on Xvfb with a window manager (tools/x-display.sh),
# whatever display this machine has.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/win32/artifacts
copy() {
  local from=$1 to=$2
  # shellcheck disable=SC2086
  set -- $from
  [ -f "$1" ] || { echo "demo-screenshots: no picture $from" >&2; exit 1; }
  cp "$1" "docs/$to"
  echo "docs/$to"
}
# At 96 DPI (100 %), then at 144 DPI (150 %), the update dialog by the demo
# and FileCourier by its screenshot script, each in a Wine world at that scale.
for dpi in 96 144; do
  suffix=$([ "$dpi" = 96 ] && echo "" || echo "-$dpi")
  env -u DISPLAY TARVO_DEMO_DPI=$dpi tools/demo.sh
  copy "$shots/demo-1-offered.png" "update-offered$suffix.png"
  copy "$shots/demo-*-downloading.png" "update-downloading$suffix.png"
  copy "$shots/demo-*-finished.png" "update-finished$suffix.png"
  wine_dir=build/win32/screenshots-wine
  tools/wine-env.sh start "$wine_dir" >/dev/null
  (
    eval "$(tools/wine-env.sh env "$wine_dir")"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    wineserver -k >/dev/null 2>&1 || true
  )
  tools/wine-env.sh start "$wine_dir" >/dev/null
  tests/filecourier/screenshots.sh "$wine_dir" build/win32/filecourier/FileCourier.exe \
    build/win32/tests/filecourier/filecourier_host_program.exe build/win32/tests/filecourier/filecourier_send_driver.exe \
    "$shots"
  tools/wine-env.sh stop "$wine_dir" >/dev/null
  copy "$shots/receive.png" "filecourier-receive$suffix.png"
  copy "$shots/send.png" "filecourier-send$suffix.png"
done
