#!/usr/bin/env bash
# make_packed_world.sh UPDATE_SIGN KEYS OUT BASE_URL: two copies of a small
# program's folder, made natively, and the update that the real update-sign
# pack makes of them (UPDATE_SIGN: the native tool, or the command that runs
# update-sign.exe under Wine) (signed with KEYS/key.pem, its archive offered from
# BASE_URL): OUT/old, OUT/new, OUT/server/UpdateInfo_279.php and the archive.
# Between the copies: an unchanged file of 1 MiB, a changed one, one of the
# same size with other bytes, an added file in a new folder, a removed file, a
# removed empty folder, an added empty folder, a file renamed by case, and a
# file with a Korean name; the registry rows, one of them Korean, come from a
# UTF-8 rows file.
set -euo pipefail
read -ra tool <<< "$1"
keys=$2 out=$3 base=$4
if [ ! -x "${tool[0]}" ]; then
  echo "make_packed_world: no update-sign at ${tool[0]}; build the native preset first (tools/build.sh native)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/old/data" "$out/old/emptyold" "$out/new/data/new" "$out/new/emptynew"
head -c 1048576 /dev/urandom > "$out/old/same.bin"
cp "$out/old/same.bin" "$out/new/same.bin"
printf 'version 1.0\r\n' > "$out/old/changed.txt"
printf 'version 2.0, longer\r\n' > "$out/new/changed.txt"
printf 'server a\r\n' > "$out/old/data/servers.lst"
printf 'server b\r\n' > "$out/new/data/servers.lst"
printf 'added library' > "$out/new/data/new/added.dll"
printf 'only in 1.0' > "$out/old/gone.txt"
printf 'case' > "$out/old/Case.txt"
printf 'CASE' > "$out/new/CASE.txt"
printf '설정 1.0' > "$out/old/설정.txt"
printf '설정 2.0' > "$out/new/설정.txt"
printf '// the maker'"'"'s registry rows\r\nADDVAL=HKCU\\Software\\Tarvo\\Install,Packed,<TARGETDIR>\\changed.txt\r\n' \
  > "$out/registry.txt"
printf 'ADDVAL=HKCU\\Software\\Tarvo\\Install,인사,안녕하세요\r\n' >> "$out/registry.txt"
"${tool[@]}" pack --old "$out/old" --new "$out/new" --version 2.0 --url "$base" --out "$out/server" \
  --key "$keys/key.pem" --registry "$out/registry.txt" >/dev/null
"${tool[@]}" verify "$out/server/UpdateInfo_279.php" --key "$keys/key.pub" --archives "$out/server" >/dev/null
