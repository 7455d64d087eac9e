#!/usr/bin/env bash
# dcc-4gib.sh: on demand, one real transfer of 4 GiB + 1000 bytes each way
# between FileCourier and WeeChat (through ngircd on loopback), from sparse
# source files. Writes 4 GiB twice in the test's scratch folder (removed again)
# and prints each direction's time and speed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh native >/dev/null
exec build/native/tests/irc/irc_interop_test --gtest_also_run_disabled_tests \
  --gtest_filter='FourGiB.DISABLED_EachWayWithWeeChat' "$@"
