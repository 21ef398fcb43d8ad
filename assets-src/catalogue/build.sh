#!/usr/bin/env bash
# Builds the shipped puzzle catalogue under assets/content/ from puzzles.json: the data files and
# the 480 x 480 pictures rendered from the pinned emoji package. Needs node with npm (Debian nodejs,
# npm), rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
#
#   ./build.sh                 everything
#   ./build.sh --data-only     only catalogue.json and words_<code>.json
#   ./build.sh --only=KEY      the data files and the two pictures of one puzzle
#
# The filler letters are stored in puzzles.json and never regenerated here (see make_pools.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

missing=()
for tool in node npm rsvg-convert convert; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "catalogue: missing ${missing[*]}; install the Debian packages nodejs npm librsvg2-bin imagemagick" >&2
  exit 1
fi

# The installed package must match the lock file exactly, or the pictures could change.
locked="$(node -p "require('./package-lock.json').packages['node_modules/fluentui-emoji'].version")"
installed="$(node -p "try { require('./node_modules/fluentui-emoji/package.json').version } catch { '' }")"
if [ "$locked" != "$installed" ]; then
  npm ci --prefix "$here" --no-audit --no-fund --loglevel=error
fi

node "$here/build.mjs" "$@"
