#!/usr/bin/env bash
# bench-dcc.sh: builds the DCC benchmark (native, optimised, no sanitizers) and
# runs it: two engines on loopback against a plain TCP copy and the lock-step bound.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v socat >/dev/null || { echo "bench-dcc: socat is missing (tools/install-deps.sh)" >&2; exit 1; }
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF >/dev/null
cmake --build build/bench --target dcc_bench -- -j"$(nproc)"
exec build/bench/bench/dcc/dcc_bench "$@"
