#!/usr/bin/env bash
# build.sh [native|win32]...: configures and builds the named presets (both by default).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native win32)
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -- -j"$(nproc)"
done
