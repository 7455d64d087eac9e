#!/usr/bin/env bash
# wine_crash_check.sh <wine-run.sh> <wine dir> <crash_program.exe>: a program
# that ends well passes through the Wine runner; one that crashes fails it,
# with Wine's report in the output and no dialog left waiting.
set -uo pipefail
runner=$1 dir=$2 program=$3
fail() { echo "wine_crash_check: $*" >&2; exit 1; }

out=$("$runner" "$dir" "$program" 2>&1); status=$?
[ "$status" -eq 0 ] || fail "a program that ends well failed ($status): $out"

out=$(timeout 60 "$runner" "$dir" "$program" crash 2>&1); status=$?
echo "$out"
[ "$status" -ne 124 ] || fail "the crash left the program waiting (a crash dialog?)"
[ "$status" -ne 0 ] || fail "a crash passed as success"
grep -q 'Unhandled page fault' <<<"$out" || fail "no report of the page fault"
grep -q 'Backtrace' <<<"$out" || fail "no backtrace"
grep -q 'wine-run: .*crashed' <<<"$out" || fail "the runner did not name the crash"
echo "wine_crash_check: the crash failed the run (exit $status) with Wine's report"
