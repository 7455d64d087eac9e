#!/usr/bin/env bash
# wine-run.sh <dir> <program.exe> [args...]: runs a Win32 program in the Wine
# world of wine-env.sh (CTest's emulator for the win32 build).
set -euo pipefail
dir=${1:?directory}
shift
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$dir/prefix/system.reg" ] || "$here/wine-env.sh" start "$dir"
eval "$("$here/wine-env.sh" env "$dir")"
exec wine "$@"
