#!/usr/bin/env bash
# CPU of a still screen: the windowed release build left alone on the main menu and on the
# first question screen, under its own Xvfb. After WARM seconds (the launch image and the slide
# are over), utime + stime of the whole process is read from /proc/PID/stat twice, SECONDS
# apart; the result is the share of one core. The game's own RESULT line says how many steps
# it ran and how many frames it presented over its whole run.
#   bench/still_cpu.sh                      results: $OUT/results/still.md
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
KELLABY=${KELLABY:-$top/build/release/kellaby}
OUT=${OUT:-/tmp/perf}
WARM=${WARM:-3}
SECONDS_MEASURED=${STILL_SECONDS:-10}
DISPLAY_NUMBER=${STILL_DISPLAY:-93}
mkdir -p "$OUT/results"
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
{
  echo "Still screens, $(nproc) cores, windowed release build under Xvfb, ${SECONDS_MEASURED} s after ${WARM} s:"
  echo
  echo "| screen | CPU, % of one core | steps, frames presented (whole run) |"
  echo "|---|---|---|"
} >"$OUT/results/still.md"
for screen in menu question; do
  DISPLAY=":$DISPLAY_NUMBER" SDL_AUDIODRIVER=dummy "$KELLABY" --bench --still "$screen" \
    --data-dir "$work/$screen" >"$work/$screen.out" 2>&1 &
  pid=$!
  sleep "$WARM"
  a=$(ticks "$pid")
  sleep "$SECONDS_MEASURED"
  b=$(ticks "$pid")
  kill -TERM "$pid"
  wait "$pid" || true
  pct=$(awk -v t=$((b - a)) -v hz="$hz" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
  result=$(grep '^RESULT' "$work/$screen.out" || echo "no RESULT line")
  steps=$(echo "$result" | sed -n 's/.*steps=\([0-9]*\).*frames=\([0-9]*\).*/\1, \2/p')
  echo "| $screen | $pct | $steps |" >>"$OUT/results/still.md"
  echo "still screen=$screen cpu_percent=$pct ticks=$((b - a)) $result"
done
cat "$OUT/results/still.md"
