#!/usr/bin/env bash
# Makes the README's screenshots headless, from the release build: the main menu, the first
# puzzle's question screen, the first level end's win panel, the settings menu, and an animated
# GIF of the first puzzle being solved. Run it as `make screenshots`; rerunning it on the same
# build gives the same files.
#
#   scripts/screenshots.sh [OUT_DIR]                  English, into docs/screenshots/
#   scripts/screenshots.sh --languages OUT_DIR        every language into OUT_DIR/<code>/, plus
#                                                     one sheet per screen side by side
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

languages=(en)
if [ "${1:-}" = "--languages" ]; then
  languages=(en de nl fr no da sv)
  shift
  out="${1:-build/screenshots}"
  per_language=1
else
  out="${1:-docs/screenshots}"
  per_language=0
fi

# The build's packages, and ImageMagick for the GIF and the sheets.
./scripts/install-deps imagemagick python3

game="$root/build/release/kellaby"
if [ ! -x "$game" ]; then
  echo "screenshots: build the release first (make release)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one scene of scripts/screenshot_scripts.py in a fresh documents directory, with the
# clock fixed so that every draw the game makes at random comes out the same.
run_scene() {
  local language="$1" scene="$2" dir="$3"
  local docs="$work/docs-$language-$scene"
  rm -rf "$docs"
  mkdir -p "$docs" "$dir/frames"
  python3 scripts/screenshot_scripts.py "$root/assets" "$language" "$scene" "$dir" \
    >"$work/$scene.txt"
  "$game" --headless --locale "$language" --clock 1767225600 --data-dir "$docs" \
    --script "$work/$scene.txt" >/dev/null
}

# 8-bit PNGs without time stamps, so unchanged pictures give unchanged files.
tidy_png() {
  convert "$1" -strip -define png:exclude-chunks=date,time "PNG24:$1"
}

for language in "${languages[@]}"; do
  dir="$out"
  [ "$per_language" = 1 ] && dir="$out/$language"
  mkdir -p "$dir"
  scenes=(menu question winpanel settings)
  [ "$per_language" = 1 ] && scenes+=(tutorial)
  for scene in "${scenes[@]}"; do run_scene "$language" "$scene" "$dir"; done

  # The solving at half size and real speed (a frame is 0.1 s of game time), the last frame
  # held 3 s. Each frame keeps its own palette and is only cropped to what changed: a shared
  # palette bands the pictures, and transparent reuse of the last frame breaks into blocks.
  frames=("$dir"/frames/*.png)
  convert -delay 10 "${frames[@]:0:${#frames[@]}-1}" -delay 300 "${frames[-1]}" \
    -resize 50% -loop 0 -layers OptimizeFrame "$dir/solve.gif"
  rm -rf "$dir/frames"
  for f in "$dir"/*.png; do tidy_png "$f"; done
done

if [ "$per_language" = 1 ]; then
  for screen in main_menu question win_panel settings tutorial; do
    files=()
    for language in "${languages[@]}"; do files+=("$out/$language/$screen.png"); done
    montage "${files[@]}" -tile "${#files[@]}x1" -geometry 320x568+4+4 \
      "$out/sheet_$screen.png"
  done
fi
echo "screenshots: written to $out"
