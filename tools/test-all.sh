#!/usr/bin/env bash
# test-all.sh: installs what is missing, builds the presets and runs every test:
# natively (with ASan and UBSan), the threaded ones with ThreadSanitizer, each
# fuzz program for 30 seconds, and the Win32 build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh native tsan win32
# The Win32 programs are signed with a throwaway certificate made for this run,
# checked, and the Wine tests then run the signed copies.
signing=$(mktemp -d)
trap 'rm -rf "$signing"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvo throwaway signing" \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
tools/sign-programs.sh "$signing/cert.pem" "$signing/key.pem" build/win32 >/dev/null
while IFS= read -r program; do
  osslsigncode verify -CAfile "$signing/cert.pem" -in "$program" >/dev/null ||
    { echo "test-all: $program is not validly signed" >&2; exit 1; }
done < <(find build/win32 -path '*/CMakeFiles' -prune -o -type f \( -name Update.exe -o -name FileCourier.exe \) -print)
# The Wine world is stopped however the run ends, so nothing holds our output open.
trap 'rm -rf "$signing"; tools/wine-env.sh stop build/win32/wine >/dev/null 2>&1 || true' EXIT
status=0
ctest --preset native || status=1
ctest --preset tsan || status=1
tools/fuzz.sh 30 || status=1
ctest --preset win32 || status=1
exit $status
