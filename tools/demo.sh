#!/usr/bin/env bash
# demo.sh: installs what is missing, builds both presets, and runs the
# updater's main job under Wine: a local update server on loopback offers
# Tarvo 1.1 to an install folder that holds 1.0; Update.exe shows its dialog
# (on your display when there is one, else on Xvfb, where the demo presses the
# update button itself and saves screenshots), downloads, unpacks and installs
# the update, and restarts the client. At the end it shows what was installed.
# The update is signed: the document by the native update-sign with a key pair
# made at build time, and Update.exe holds its public key.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tools/install-deps.sh
tools/build.sh native win32

if [ ! -f build/win32/demo/demo.env ]; then
  echo "demo: build/win32/demo/demo.env is missing: the updater's program target was not built" >&2
  exit 1
fi
# shellcheck disable=SC1091
. build/win32/demo/demo.env
wine_dir=build/win32/demo/wine
install_dir=$demo_dir/install
shots=build/win32/artifacts
mkdir -p "$shots"

press=1
if [ -n "${DISPLAY:-}" ]; then press=0; fi
cleanup() {
  tests/tools/http_server_ctl.sh stop "$demo_dir/server" || true
  tools/wine-env.sh stop "$wine_dir" || true
}
trap cleanup EXIT
tools/wine-env.sh start "$wine_dir"
eval "$(tools/wine-env.sh env "$wine_dir")"
# The display's scale (TARVO_DEMO_DPI, 96 by default), which the wineserver
# reads when it starts.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${TARVO_DEMO_DPI:-96}" /f >/dev/null
wineserver -k >/dev/null 2>&1 || true
tools/wine-env.sh start "$wine_dir"
tests/tools/http_server_ctl.sh start "$demo_dir/server" "$server_host" 80

# The publisher's step: hash the archive into the document and sign it.
"$sign_tool" sign "$demo_dir/server/root/UpdateInfo_279.php" --key "$private_key" \
  --archives "$demo_dir/server/root" --resign
"$sign_tool" verify "$demo_dir/server/root/UpdateInfo_279.php" --key "$public_key" --archives "$demo_dir/server/root"

# The install folder of the old version: the updater, the client, its data
# file, and version 1.0 in the registry.
rm -rf "$install_dir"
mkdir -p "$install_dir/config"
cp "$update_exe" "$install_dir/Update.exe"
cp "$client_exe" "$install_dir/Tarvo.exe"
python3 - "$install_dir/config/tarvo.dat" "$datafile_key" <<'PY'
import sys
key = int(sys.argv[2], 0).to_bytes(4, "little")
head = b"T0100"
open(sys.argv[1], "wb").write(bytes(b ^ key[i % 4] for i, b in enumerate(head)) + b"data")
PY
wine reg add 'HKCU\Software\Tarvo\Install' /v VerMain /d 1.0 /f >/dev/null
wine reg delete 'HKCU\Software\Tarvo\Install' /v LastNotes /f >/dev/null 2>&1 || true

echo "Install folder: $install_dir (Tarvo 1.0); update server: http://$server_host/"
if [ "$press" = 1 ]; then
  echo "No display: Update.exe runs on Xvfb; the demo presses the update button and saves screenshots to $shots."
  rm -f "$shots"/demo-*.bmp "$shots"/demo-*.png
  wine "$(dirname "$press_exe")/demo_press.exe" "$(winepath -w "$root/$shots")" &
  presser=$!
else
  echo "Press the update button (업데이트) in the dialog on your display."
fi
set +e
wine "$install_dir/Update.exe"
code=$?
set -e
[ "$press" = 1 ] && wait "$presser" 2>/dev/null || true
if [ "$press" = 1 ]; then
  for picture in "$shots"/demo-*.bmp; do
    [ -f "$picture" ] && convert "$picture" "${picture%.bmp}.png" && rm -f "$picture"
  done
fi

echo
echo "Update.exe ended with exit code $code."
echo "Installed files:"
for f in notes.txt data/servers.lst; do
  if [ -f "$install_dir/$f" ]; then echo "  $f"; sed 's/^/      /' "$install_dir/$f"; else echo "  $f: missing"; fi
done
[ -d "$install_dir/Update" ] && echo "  the update folder is still there" || echo "  the update folder is gone"
echo "Registry (HKCU\\Software\\Tarvo\\Install):"
wine reg query 'HKCU\Software\Tarvo\Install' 2>/dev/null | tr -d '\r' | grep -E 'VerMain|LastNotes|SignedAt' | sed 's/^ */  /'
if [ -f "$install_dir/Tarvo.started" ]; then
  echo "The client was restarted: $(tr -d '\r' < "$install_dir/Tarvo.started")"
else
  echo "The client was not restarted."
fi
[ "$press" = 1 ] && ls "$shots"/demo-*.png 2>/dev/null | sed 's/^/Screenshot: /' || true
