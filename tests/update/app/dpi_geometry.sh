#!/usr/bin/env bash
# dpi_geometry.sh <wine dir> <geometry test program>: the update dialog's
# geometry test at 96, 120, 144 and 192 DPI, in a Wine world of its own (the
# display's scale is read when the wineserver starts, so each scale gets a
# fresh server, which the shared world of the other tests cannot have).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dir=${1:?wine directory}
program=${2:?test program}
trap '"$root/tools/wine-env.sh" stop "$dir" >/dev/null 2>&1 || true' EXIT
for dpi in 96 120 144 192; do
  echo "dpi_geometry: $dpi DPI"
  "$root/tools/wine-env.sh" start "$dir" >/dev/null
  (
    eval "$("$root/tools/wine-env.sh" env "$dir")"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
  )
  "$root/tools/wine-env.sh" start "$dir" >/dev/null
  TARVO_EXPECTED_DPI=$dpi "$root/tools/wine-run.sh" "$dir" "$program" --gtest_color=no
done
