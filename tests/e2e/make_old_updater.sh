#!/usr/bin/env bash
# make_old_updater.sh REPO KEYS NET OUT: the Update.exe of the last commit before
# binary patches (the parent of the commit that added update/delta), built
# from that commit's own sources into OUT with the test's public key
# (KEYS/key.pub) and this tree's loopback net NET (127.a.b: its update
# address is this tree's test server): OUT/build/tests/e2e/signed/Update.exe. It knows neither
# PATCH rows nor MIN_VERSION. Built once per build tree; a later run
# configures again and rebuilds nothing.
set -euo pipefail
repo=$1 keys=$2 net=$3
mkdir -p "$4"
out=$(cd "$4" && pwd)
first=$(git -C "$repo" log --format=%H --diff-filter=A -- update/delta | tail -1)
old=$(git -C "$repo" rev-parse --verify -q "$first^" || true)
if [ -z "$first" ] || [ -z "$old" ]; then
  echo "make_old_updater: no commit before update/delta in $repo (a clone without its history?)" >&2
  exit 1
fi
# The resource script does not follow its settings header: another commit,
# net or key builds afresh.
stamp="$old $net $(sha256sum "$keys/key.pub" "$keys/other.pub" | cut -d' ' -f1 | tr '\n' ' ')"
if [ "$(cat "$out/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$out"
  mkdir -p "$out/src"
  git -C "$repo" archive "$old" | tar -x -C "$out/src"
  echo "$stamp" > "$out/stamp"
fi
# The old tree's test net is its build folder's; this tree's is wanted.
cat > "$out/src/tests/tools/loopback_net.cmake" <<NET
include_guard(GLOBAL)
function(tarvo_loopback_net var)
  set(\${var} $net PARENT_SCOPE)
endfunction()
NET
# The old tree makes its keys only where none are: it finds these.
mkdir -p "$out/build/tests/e2e/keys"
cp -p "$keys"/key.pem "$keys"/key.pub "$keys"/other.pem "$keys"/other.pub "$out/build/tests/e2e/keys/"
cmake -S "$out/src" -B "$out/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$out/src/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release >"$out/configure.log" 2>&1 || { cat "$out/configure.log" >&2; exit 1; }
ninja -C "$out/build" -j4 update_signed >"$out/build.log" 2>&1 || { tail -50 "$out/build.log" >&2; exit 1; }
test -s "$out/build/tests/e2e/signed/Update.exe"
echo "make_old_updater: Update.exe of $old"
