#!/usr/bin/env bash
# make_history_world.sh UPDATE_SIGN KEYS OUT BASE_URL: four releases of a small
# program's folder (OUT/1.0 .. OUT/1.3), made natively, and the one update to
# 1.3 that the native update-sign pack makes of all of them (signed with
# KEYS/key.pem, its archives offered from BASE_URL): OUT/server holds the
# document, the full archive and a patch archive per older release. 1.1 adds
# plugins\, 1.2 drops gone.txt and the empty emptyold\ and adds the empty
# tmp\, which 1.3 drops again; big.dat (256 KiB of noise) changes a few bytes
# in its middle in every release, so that it travels as a patch. OUT/bad is the
# same release, signed again after the result hash of 1.0's patch row was
# changed: a patch whose result fails its hash. With EXE (the command that runs
# update-sign.exe under Wine), OUT/server-exe is the same update packed by it,
# its patches byte for byte those of the native tool.
set -euo pipefail
tool=$1 keys=$2 out=$3 base=$4
read -ra exe <<< "${5:-}"
if [ ! -x "$tool" ]; then
  echo "make_history_world: no update-sign at $tool; build the native preset first (tools/build.sh native)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
head -c 262144 /dev/urandom > "$out/big.dat"
release() {  # release VERSION CORE SERVERS
  local dir="$out/$1"
  mkdir -p "$dir/data" "$dir/keep"
  printf '%s' "$2" > "$dir/core.dll"
  printf '%s' "$3" > "$dir/data/servers.lst"
  printf 'kept' > "$dir/keep/old.txt"
  cp "$out/big.dat" "$dir/big.dat"
  printf 'release %s' "$1" | dd of="$dir/big.dat" bs=1 seek=131072 conv=notrunc status=none
}
release 1.0 'core 1.0' s1
printf 'gone' > "$out/1.0/gone.txt"
mkdir "$out/1.0/emptyold"
release 1.1 'core 1.1' s1
printf 'gone' > "$out/1.1/gone.txt"
mkdir -p "$out/1.1/emptyold" "$out/1.1/plugins"
printf 'a 1.1' > "$out/1.1/plugins/a.dll"
release 1.2 'core 1.1' s2
mkdir -p "$out/1.2/plugins" "$out/1.2/tmp"
printf 'a 1.1' > "$out/1.2/plugins/a.dll"
printf 'b' > "$out/1.2/plugins/b.dll"
release 1.3 'core 1.3' s2
mkdir -p "$out/1.3/plugins" "$out/1.3/notes"
printf 'a 1.3' > "$out/1.3/plugins/a.dll"
printf 'b' > "$out/1.3/plugins/b.dll"
printf 'new in 1.3' > "$out/1.3/notes/readme.txt"
rm "$out/big.dat"
"$tool" pack --old "$out/1.0" --old-version 1.0 --old "$out/1.1" --old-version 1.1 --old "$out/1.2" \
  --old-version 1.2 --new "$out/1.3" --version 1.3 --url "$base" --out "$out/server" --key "$keys/key.pem" >/dev/null
"$tool" verify "$out/server/UpdateInfo_279.php" --key "$keys/key.pub" --archives "$out/server" >/dev/null
cp -r "$out/server" "$out/bad"
sed -i -E 's/^(PATCH=1,[^,]*,[^,]*,[0-9a-f]{64},)[0-9a-f]{64}/\10000000000000000000000000000000000000000000000000000000000000000/' \
  "$out/bad/UpdateInfo_279.php"
grep -q '^PATCH=1,.*,0000000000000000000000000000000000000000000000000000000000000000,' "$out/bad/UpdateInfo_279.php"
"$tool" sign "$out/bad/UpdateInfo_279.php" --key "$keys/key.pem" --archives "$out/bad" --resign >/dev/null
if [ ${#exe[@]} -gt 0 ]; then
  "${exe[@]}" pack --old "$out/1.0" --old-version 1.0 --old "$out/1.1" --old-version 1.1 --old "$out/1.2" \
    --old-version 1.2 --new "$out/1.3" --version 1.3 --url "$base" --out "$out/server-exe" --key "$keys/key.pem" \
    >/dev/null
  "$tool" verify "$out/server-exe/UpdateInfo_279.php" --key "$keys/key.pub" --archives "$out/server-exe" >/dev/null
  # The same patch rows and the same entries (patches included), whichever build
  # packed them; the archives' own bytes may differ (each build has its zlib).
  diff <(grep '^PATCH=' "$out/server/UpdateInfo_279.php") <(grep '^PATCH=' "$out/server-exe/UpdateInfo_279.php")
  [ "$(grep -c '^PATCH=' "$out/server-exe/UpdateInfo_279.php")" -ge 3 ]
  python3 - "$out/server" "$out/server-exe" <<'PY'
import os, sys, zipfile
native, exe = sys.argv[1:]
for name in sorted(os.listdir(native)):
    if name.endswith(".zip"):
        a, b = zipfile.ZipFile(os.path.join(native, name)), zipfile.ZipFile(os.path.join(exe, name))
        entries = sorted(a.namelist())
        assert entries == sorted(b.namelist()), name + ": other entries"
        for entry in entries:
            assert a.read(entry) == b.read(entry), name + ": " + entry + " differs"
PY
fi
