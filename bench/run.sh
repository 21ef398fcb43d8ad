#!/usr/bin/env bash
# Measures the game's busy scene and start-up against the peer engine, in one Xvfb, with the
# runs alternated. The peer programs live outside this repository (PEER_BENCH, by default the
# shared bench folder beside the checkout); this script only points them at our binary.
#   bench/run.sh [frames|startup|still|summary|all]     results: $OUT/results/summary.md
#   (still: the game alone, the CPU of a still screen; bench/still_cpu.sh, $OUT/results/still.md)
#   bench/run.sh killsoak                         counts of a 1,000-kill soak (KILLS=…)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The kill soak needs no peer: a thousand SIGKILLs of the release build while it plays.
if [ "${1:-}" = killsoak ]; then
  exec python3 "$top/tests/kill_soak.py" --binary "${KELLABY:-$top/build/release/kellaby}" \
    --kills "${KILLS:-1000}" --flush-kills "${FLUSH_KILLS:-100}"
fi
PEER_BENCH=${PEER_BENCH:-$top/../shared/bench}
if [ ! -x "$PEER_BENCH/run.sh" ] && [ ! -f "$PEER_BENCH/run.sh" ]; then
  echo "peer benchmark not found at $PEER_BENCH (set PEER_BENCH)" >&2
  exit 1
fi
"$top/bench/install-deps"
export KELLABY=${KELLABY:-$top/build/release/kellaby}
export OUT=${OUT:-/tmp/perf}
step=${1:-all}
[ -d "$OUT/build" ] || bash "$PEER_BENCH/run.sh" build
case $step in
  frames|all)
    CONFIGS=${CONFIGS:-"love game sdl-default floor-default"} bash "$PEER_BENCH/run.sh" frames ;;&
  startup|all)
    STARTUP_CONFIGS=${STARTUP_CONFIGS:-"love game floor-default"} bash "$PEER_BENCH/run.sh" startup ;;&
  still|all)
    OUT=$OUT KELLABY=$KELLABY "$top/bench/still_cpu.sh" ;;&
  summary|all|frames|startup)
    bash "$PEER_BENCH/run.sh" summary
    echo "cores: $(nproc)"
    cat "$OUT/results/summary.md"
    [ ! -f "$OUT/results/still.md" ] || cat "$OUT/results/still.md" ;;
  still) ;;
  *) echo "usage: bench/run.sh [frames|startup|still|summary|all|killsoak]" >&2; exit 2 ;;
esac
