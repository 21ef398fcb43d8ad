#!/usr/bin/env bash
# Compiles make_pools.cpp against the game's letter pool code and fills in the filler letters that
# puzzles.json still lacks. Run by hand after adding puzzles; build.sh never runs it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$repo/src" "$here/make_pools.cpp" \
    "$repo/src/tools/letter_pools.cpp" "$repo/src/platform/log.cpp" -o "$work/make_pools"
"$work/make_pools" "$here/puzzles.json"
