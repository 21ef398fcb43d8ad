#!/usr/bin/env bash
# Rebuilds every generated file under assets/ from the sources in assets-src/.
# Run it as `make assets`. The output is committed, so players never need it;
# running it again on unchanged sources gives byte-identical files.
#
# Steps, in order: the puzzle pictures and catalogue data (catalogue/, when
# present), then the interface images (ui/), the sound effects (sound/) and
# the fonts (fonts/).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

# Debian packages the pipeline needs (listed in assets-src/README.md). These
# are tools for making the assets, not for playing, so they are installed
# here and not by scripts/install-deps.
debian=(librsvg2-bin imagemagick sox libsox-fmt-mp3 lame woff2 fonttools nodejs)
missing=()
for p in "${debian[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm ships with the Debian nodejs of some sources and as its own package in others.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "assets: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Installs a step's npm inputs exactly as pinned by its package-lock.json.
npm_inputs() {
  local dir="$1"
  if [ -f "$dir/package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ -x catalogue/build.sh ]; then
  npm_inputs catalogue
  ./catalogue/build.sh
elif [ -f catalogue/build.sh ]; then
  npm_inputs catalogue
  bash catalogue/build.sh
fi

npm_inputs ui
./ui/build.sh
./sound/build.sh
./fonts/build.sh

# The web page's icons (its manifest's): the launch image's square middle, the name over the
# two photos and the answer tiles.
mkdir -p ../web/icons
for size in 192 512; do
  convert ../assets/Default-568h@2x.png -crop 640x640+0+330 +repage -resize "${size}x${size}" \
    -strip -define png:exclude-chunks=date,time "PNG32:../web/icons/icon-${size}.png"
done
echo "assets: done"
