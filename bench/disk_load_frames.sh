#!/usr/bin/env bash
# Frames under disk load: the windowed release game (real presents, its own Xvfb) plays a
# scripted minute (bench/play_minute.py: menus, 20 solves with a level end, bombs, the hints
# menu) at a player's pace, once on an idle disk and once while `stress-ng --hdd 2` runs pinned
# to other cores; the game prints the p50, p99 and longest step, present included.
#   bench/disk_load_frames.sh          (GAME_CPUS=0-3 LOAD_CPUS=13,14 ROUNDS=1 KELLABY=…)
# KELLABY_BASE=<another build's kellaby> runs that build in the same rounds, alternated.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
KELLABY=${KELLABY:-$top/build/release/kellaby}
GAME_CPUS=${GAME_CPUS:-0-3}
LOAD_CPUS=${LOAD_CPUS:-13,14}
ROUNDS=${ROUNDS:-1}
DISPLAY_NUMBER=${DISK_DISPLAY:-94}
"$top/bench/install-deps"
work=$(mktemp -d "${XDG_DATA_HOME:-$HOME/.local/share}/kellaby-disk-bench.XXXXXX")
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
load=""
trap 'kill "$xvfb" $load 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
python3 "$top/bench/play_minute.py" >"$work/minute.script"
play() {  # binary label
  rm -rf "$work/data"
  local result
  result=$(DISPLAY=":$DISPLAY_NUMBER" SDL_AUDIODRIVER=dummy taskset -c "$GAME_CPUS" "$1" --bench \
    --script "$work/minute.script" --data-dir "$work/data" 2>/dev/null | grep '^RESULT' || echo "no RESULT")
  echo "$2 disk=$disk load_average=$(cut -d' ' -f1 /proc/loadavg) $result"
}
echo "cores: $(nproc), game on cores $GAME_CPUS"
for round in $(seq "$ROUNDS"); do
  for disk in idle loaded; do
    if [ "$disk" = loaded ]; then
      mkdir -p "$work/load"
      (cd "$work/load" && exec taskset -c "$LOAD_CPUS" stress-ng --hdd 2 --timeout 600s --quiet) &
      load=$!
      sleep 3
    fi
    play "$KELLABY" "round=$round build=this"
    [ -z "${KELLABY_BASE:-}" ] || play "$KELLABY_BASE" "round=$round build=base"
    if [ -n "$load" ]; then
      kill "$load" 2>/dev/null || true
      wait "$load" 2>/dev/null || true
      load=""
    fi
  done
done
