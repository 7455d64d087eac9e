#!/usr/bin/env bash
# wine-run.sh <dir> <program.exe> [args...]: runs a Win32 program in the Wine
# world of wine-env.sh (CTest's emulator for the win32 build).
# A crash of the program, or of a program it starts, fails the run even when
# the exit code says 0: Wine's report on standard error is the sign.
set -euo pipefail
dir=${1:?directory}
shift
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$dir/prefix/system.reg" ] || "$here/wine-env.sh" start "$dir"
eval "$("$here/wine-env.sh" env "$dir")"

# Standard error goes to a file that is shown as it grows: a pipe would be held
# open by any Wine process that outlives the program.
errors=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$errors"' EXIT
wine "$@" <&0 2>"$errors" &
program=$!
trap 'kill "$program" 2>/dev/null; exit 143' TERM INT
tail -n +1 -s 0.1 --pid="$program" -f "$errors" >&2 &
shower=$!
status=0
wait "$program" || status=$?
wait "$shower" || true

crash='wine: Unhandled|Unhandled (page fault|exception|stack overflow|illegal instruction|privileged instruction|breakpoint|division by zero)'
if grep -Eq "$crash" "$errors"; then
  echo "wine-run: $(basename "$1") or a program it started crashed (Wine's report above); exit code was $status" >&2
  [ "$status" -ne 0 ] || status=70
fi
exit "$status"
