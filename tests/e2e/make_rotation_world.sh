#!/usr/bin/env bash
# make_rotation_world.sh UPDATE_SIGN KEYS OUT BASE_URL ROTATED_EXE: the two
# releases of a change of the publisher's key, signed natively by the real
# update-sign tool with the key pairs in KEYS ("key" the old, "other" the new):
#   step1.txt  signed with the old key: installs ROTATED_EXE (an Update.exe
#              holding both keys) from BASE_URL/rotate.zip over Update.exe
#   step2.txt  signed with the new key: installs notes.txt from BASE_URL/notes.zip
set -euo pipefail
tool=$1 keys=$2 out=$3 base=$4 rotated=$5
if [ ! -x "$tool" ]; then
  echo "make_rotation_world: no native update-sign at $tool; build the native preset first (tools/build.sh native)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/archives" "$out/step1" "$out/step2"
cp "$rotated" "$out/step1/Update.exe"
printf 'notes after the key change\r\n' > "$out/step2/notes.txt"
(cd "$out/step1" && zip -q -X "$out/archives/rotate.zip" Update.exe)
(cd "$out/step2" && zip -q -X "$out/archives/notes.zip" notes.txt)
printf '[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=%s/rotate.zip\r\n[FILES]\r\nCOPY=<TARGETDIR>,Update.exe\r\n[END]\r\n' \
  "$base" > "$out/step1.txt"
printf '[Main]\r\nVERSION=1.2\r\nDOWNLOADURL=%s/notes.zip\r\n[FILES]\r\nCOPY=<TARGETDIR>,notes.txt\r\n[END]\r\n' \
  "$base" > "$out/step2.txt"
"$tool" sign "$out/step1.txt" --key "$keys/key.pem" --archives "$out/archives" --signed-at 1700000200 >/dev/null
"$tool" sign "$out/step2.txt" --key "$keys/other.pem" --archives "$out/archives" --signed-at 1700000300 >/dev/null
