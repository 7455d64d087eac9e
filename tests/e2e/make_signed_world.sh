#!/usr/bin/env bash
# make_signed_world.sh UPDATE_SIGN KEYS OUT BASE_URL: the signed update of the
# end-to-end tests, made natively: OUT/archives/program.zip (by Info-ZIP zip) and
# documents that offer it from BASE_URL/program.zip, signed by the real
# update-sign tool with the key pairs in KEYS: good.txt, older.txt (signed
# earlier), other.txt (by the other key), now.txt (signed at this machine's
# time), and nohash.txt, which lacks the archive's hash, and future.txt,
# signed three days ahead: the tool writes neither, so openssl signs them.
set -euo pipefail
tool=$1 keys=$2 out=$3 base=$4
if [ ! -x "$tool" ]; then
  echo "make_signed_world: no native update-sign at $tool; build the native preset first (tools/build.sh native)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/archives" "$out/files"
printf 'signed notes 1.1\r\n' > "$out/files/notes.txt"
(cd "$out/files" && zip -q -X "$out/archives/program.zip" notes.txt)
document() {
  printf '[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=%s/program.zip\r\n%b[FILES]\r\nCOPY=<TARGETDIR>,notes.txt\r\n[END]\r\n' \
    "$base" "${2:-}" > "$out/$1"
}
sign() { "$tool" sign "$out/$1" --key "$keys/$2.pem" --archives "$out/archives" --signed-at "$3" >/dev/null; }
document good.txt && sign good.txt key 1700000200
document older.txt && sign older.txt key 1700000100
document other.txt && sign other.txt other 1700000300
document nohash.txt 'SIGNED_AT=1700000400\r\n'
python3 "$(dirname "$0")/../tools/make_signing_sample.py" --sign-document "$out/nohash.txt" "$keys/key.pem"
document now.txt && sign now.txt key "$(date +%s)"
document future.txt "SIGNED_AT=$(( $(date +%s) + 3 * 86400 ))\\r\\n"
python3 "$(dirname "$0")/../tools/make_signing_sample.py" --sign-document "$out/future.txt" "$keys/key.pem"
"$tool" verify "$out/good.txt" --key "$keys/key.pub" --archives "$out/archives" >/dev/null
