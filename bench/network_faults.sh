#!/usr/bin/env bash
# The longest frame while every networked feature meets every network fault, on an optimised
# build (build/bench): one RESULT line per fault and one for the whole run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps"
cmake -S "$top" -B "$top/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELLABY_TESTS=ON >/dev/null
cmake --build "$top/build/bench" -j "${JOBS:-3}" --target kellaby_fault_bench
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy "$top/build/bench/kellaby_fault_bench"
