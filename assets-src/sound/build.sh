#!/usr/bin/env bash
# Synthesises the game's sound effects with sox and encodes them with lame.
# Each effect is short, mono, normalised to -3 dBFS and faded at both ends so
# it never clicks. `sox -R` makes the noise sources repeatable, and lame gets
# fixed options and no ID3 tag, so a rerun gives the same bytes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/assets/sound"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

RATE=44100
SOX=(sox -R -q)

# note NAME SECONDS SYNTH-ARGS... : one synthesised voice with a bell-like decay
note() {
  local name="$1" len="$2"
  shift 2
  "${SOX[@]}" -n -r $RATE -c 1 -b 16 "$tmp/$name.wav" synth "$len" "$@" fade l 0.002 "$len" "$(awk "BEGIN{print $len*0.85}")"
}

# delayed NAME SECONDS : the voice NAME, starting later
delayed() { "${SOX[@]}" "$tmp/$1.wav" "$tmp/$1_d.wav" pad "$2"; mv "$tmp/$1_d.wav" "$tmp/$1.wav"; }

# finish EFFECT VOICE... : mixes the voices, trims, normalises and encodes
finish() {
  local effect="$1"
  shift
  local inputs=()
  for v in "$@"; do inputs+=("$tmp/$v.wav"); done
  if [ ${#inputs[@]} -gt 1 ]; then
    "${SOX[@]}" -m "${inputs[@]}" "$tmp/$effect.mix.wav"
  else
    cp "${inputs[0]}" "$tmp/$effect.mix.wav"
  fi
  "${SOX[@]}" "$tmp/$effect.mix.wav" "$tmp/$effect.final.wav" fade q 0.002 -0 0.01 gain -n -3
  lame --quiet -m m -b 96 --cbr --noreplaygain -q 2 "$tmp/$effect.final.wav" "$tmp/$effect.mp3"
}

# pop_effect: a round bubble pop for buttons
note pop 0.09 sine 780-260
finish pop_effect pop

# buttonpress: a crisp, light click
note bp1 0.05 sine 1500-900
note bp2 0.03 square 3000 vol 0.15
finish buttonpress bp1 bp2

# tile_pressed: a soft wooden tick
note tp 0.06 pluck 1180
note tp2 0.025 sine 2400 vol 0.35
finish tile_pressed tp tp2

# tileback: the same tick, lower and sliding down
note tb 0.07 sine 820-480
note tb2 0.05 pluck 600 vol 0.6
finish tileback tb tb2

# photo_flick: a quick airy swish
"${SOX[@]}" -n -r $RATE -c 1 -b 16 "$tmp/pf.wav" synth 0.2 pinknoise sinc 1800-7000 fade p 0.05 0.2 0.14 vol 0.8
finish photo_flick pf

# game_started: three rising plucks
note g1 0.18 pluck C5
note g2 0.18 pluck E5
delayed g2 0.07
note g3 0.3 pluck G5
delayed g3 0.14
finish game_started g1 g2 g3

# correct_word: a bright two-note chime
note c1 0.5 sine E6
note c2 0.45 sine B6
delayed c2 0.09
note c3 0.45 sine E7 vol 0.25
delayed c3 0.09
finish correct_word c1 c2 c3

# win_screen: a cheerful arpeggio up to the octave
note w1 0.3 pluck C5
note w2 0.3 pluck E5
delayed w2 0.09
note w3 0.3 pluck G5
delayed w3 0.18
note w4 0.6 pluck C6
delayed w4 0.27
note w5 0.6 sine C7 vol 0.2
delayed w5 0.27
finish win_screen w1 w2 w3 w4 w5

# wrong_word: a low, short buzz with a slight beat
note ww1 0.34 square 110 vol 0.5
note ww2 0.34 sawtooth 116.5 vol 0.4
"${SOX[@]}" -m "$tmp/ww1.wav" "$tmp/ww2.wav" "$tmp/ww.wav" lowpass 900
finish wrong_word ww

# bomb_letter: a soft thump with a puff of noise
note bl1 0.35 sine 140-40
"${SOX[@]}" -n -r $RATE -c 1 -b 16 "$tmp/bl2.wav" synth 0.4 brownnoise lowpass 1200 fade l 0.003 0.4 0.38 vol 0.9
finish bomb_letter bl1 bl2

# reveal_letter: a rising magic shimmer
note rl1 0.42 sine 700-2100 tremolo 22 60
note rl2 0.42 sine 1400-4200 vol 0.3
finish reveal_letter rl1 rl2

# ka_ching: a metallic "ka" and the ring of coins
"${SOX[@]}" -n -r $RATE -c 1 -b 16 "$tmp/k1.wav" synth 0.05 whitenoise vol 0.5 highpass 3000 fade l 0.001 0.05 0.045 vol 0.6
note k2 0.55 sine 2637 tremolo 30 20
delayed k2 0.06
note k3 0.55 sine 3951 vol 0.6
delayed k3 0.06
note k4 0.5 sine 5274 vol 0.35
delayed k4 0.11
note k5 0.45 sine 3136 vol 0.5
delayed k5 0.11
finish ka_ching k1 k2 k3 k4 k5

# pushsound: a gentle two-tone ding-dong
note p1 0.45 sine G5
note p2 0.6 sine E5
delayed p2 0.2
note p3 0.45 sine G6 vol 0.2
finish pushsound p1 p2 p3

# final_screen: a longer fanfare ending on a full chord
note f1 0.25 pluck C5
note f2 0.25 pluck E5
delayed f2 0.1
note f3 0.25 pluck G5
delayed f3 0.2
note f4 1.1 pluck C6
delayed f4 0.3
note f5 1.1 pluck E6 vol 0.7
delayed f5 0.3
note f6 1.1 pluck G6 vol 0.5
delayed f6 0.3
note f7 1.0 sine C7 vol 0.2
delayed f7 0.3
finish final_screen f1 f2 f3 f4 f5 f6 f7

# correct_screen: a bright welcome chime at start-up
note cs1 0.5 sine C6
note cs2 0.6 sine G6
delayed cs2 0.1
note cs3 0.55 sine C7 vol 0.3
delayed cs3 0.1
finish correct_screen cs1 cs2 cs3

for f in "$tmp"/*.mp3; do cp "$f" "$out/"; done

# The notification sound is named by the platform's notification request, which looks
# it up at the top of the resource directory: reuse the push alert's ding-dong.
cp "$out/pushsound.mp3" "$root/assets/sound.mp3"
echo "sound: $(ls "$out" | wc -l) effects in assets/sound, and assets/sound.mp3"
