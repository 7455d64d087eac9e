#!/usr/bin/env bash
# test-all.sh: installs what is missing, builds the presets and runs every test:
# natively (with ASan and UBSan), the threaded ones with ThreadSanitizer, each
# fuzz program for 30 seconds, and the Win32 build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh native tsan win32
# The Wine world is stopped however the run ends, so nothing holds our output open.
trap 'tools/wine-env.sh stop build/win32/wine >/dev/null 2>&1 || true' EXIT
status=0
ctest --preset native || status=1
ctest --preset tsan || status=1
tools/fuzz.sh 30 || status=1
ctest --preset win32 || status=1
exit $status
