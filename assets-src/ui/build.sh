#!/usr/bin/env bash
# Draws the interface images (make_images.py) into assets/. Needs the npm inputs of this
# folder (flag-icons, @tabler/icons, the fonts), rsvg-convert, ImageMagick and fontTools.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ ! -d "$here/node_modules/@tabler/icons" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
# Debian's python3 carries the fontTools package that build.sh installs.
cd "$here"
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 make_images.py "$root/assets" "$@"
