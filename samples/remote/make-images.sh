#!/bin/sh
# Draws the sample promotion pictures and carousel icons (ImageMagick, 8-bit PNG) from nothing
# but the game's own font, so the samples can be rebuilt anywhere scripts/install-deps ran.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/images"
font="$here/../../assets/fonts/bebas-neue-regular.woff"
mkdir -p "$out"

# picture NAME WIDTH HEIGHT FROM TO POINTSIZE LABEL
picture() {
  convert -size "$2x$3" "gradient:$4-$5" -gravity center -font "$font" -pointsize "$6" \
    -fill white -stroke '#00000055' -strokewidth 2 -annotate 0 "$7" "PNG32:$out/$1.png"
}
picture promo_big 640 1136 '#ff9a3c' '#c2185b' 120 'WINTER PUZZLES'
picture promo_top 640 200 '#3c8dff' '#1a237e' 110 'NEW QUIZ'
picture promo_center 560 600 '#43a047' '#1b5e20' 150 'TRY IT'
picture wordfall 120 120 '#ffb300' '#e65100' 60 'WF'
picture picpair 120 120 '#29b6f6' '#01579b' 60 'PP'
picture numbernest 120 120 '#ab47bc' '#4a148c' 60 'NN'
