#!/usr/bin/env bash
# demo.sh: installs what is missing and builds both presets.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh native win32
echo "Update.exe and FileCourier.exe: build/win32 (update/app, filecourier); native libraries and tests: build/native"
