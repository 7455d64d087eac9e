#!/usr/bin/env bash
# sign-programs.sh CERT KEY [BUILD_DIR]: signs every Update.exe and FileCourier.exe
# of the Win32 build (build/win32 by default, the test copies included) with
# Authenticode, by osslsigncode. CERT and KEY are PEM files (KEY unencrypted).
# A time-stamp is added when TARVO_TIMESTAMP_URL names a time-stamp server that
# answers; without one the signature carries no time-stamp (it then stops being
# valid when the certificate expires).
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ] || [ "$1" = "--help" ]; then
  echo "usage: tools/sign-programs.sh CERT KEY [BUILD_DIR]" >&2
  exit 2
fi
cert=$1
key=$2
build=${3:-"$(dirname "$0")/../build/win32"}
for f in "$cert" "$key"; do
  [ -r "$f" ] || { echo "sign-programs: cannot read $f" >&2; exit 1; }
done

timestamp=()
if [ -n "${TARVO_TIMESTAMP_URL:-}" ]; then
  if curl -s -o /dev/null --max-time 10 "$TARVO_TIMESTAMP_URL"; then
    timestamp=(-ts "$TARVO_TIMESTAMP_URL")
  else
    echo "sign-programs: $TARVO_TIMESTAMP_URL does not answer; signing without a time-stamp" >&2
  fi
fi

mapfile -t programs < <(find "$build" -path '*/CMakeFiles' -prune -o -type f \
                          \( -name Update.exe -o -name FileCourier.exe \) -print | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "sign-programs: no Update.exe or FileCourier.exe under $build" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  signed="$program.signed"
  rm -f "$signed"
  # An earlier signature is replaced, not nested.
  if osslsigncode extract-signature -in "$program" -out /dev/null >/dev/null 2>&1; then
    osslsigncode remove-signature -in "$program" -out "$signed.unsigned" >/dev/null
    mv "$signed.unsigned" "$program"
  fi
  osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n "${program##*/}" \
    "${timestamp[@]}" -in "$program" -out "$signed" >/dev/null
  # Same time stamp as the unsigned file, so the build does not link it again.
  touch -r "$program" "$signed"
  chmod --reference="$program" "$signed"
  mv "$signed" "$program"
  echo "signed $program"
done
