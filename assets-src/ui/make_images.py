#!/usr/bin/env python3
"""Draws every interface image of the game into assets/.

Usage: make_images.py ASSETS_DIR [NAME ...]   (names limit the run, for quick looks)

One palette and one set of shapes for everything: rounded bodies with a soft top-to-bottom
gradient, a darker lip underneath, a glossy top, a light outline and a soft drop shadow;
white icons on coloured bodies. Sizes are in points; the files are twice as large in pixels.
See IMAGES.md for the list of files and where each is shown.
"""

import json
import math
import os
import random
import subprocess
import sys

from svgkit import (CONVERT, FONTSOURCE, GlyphFont, Svg, circle, flag, fmt, group, path, render,
                    rrect, star_points, tabler)

# Palette
SKY_TOP = "#3ec9f5"
SKY_MID = "#4a9cf0"
SKY_BOTTOM = "#5b5fe0"
ORANGE_TOP = "#ffb84d"
ORANGE_BOTTOM = "#ff7a2f"
ORANGE_LIP = "#d9541a"
PURPLE_TOP = "#a77bff"
PURPLE_BOTTOM = "#6c3fe6"
PURPLE_LIP = "#4c25b0"
INDIGO_TOP = "#4045a8"
INDIGO_BOTTOM = "#2b2d7c"
GREEN_TOP = "#6fe08a"
GREEN_BOTTOM = "#27b150"
GREEN_LIP = "#1a8a3b"
RED_TOP = "#ff8a7a"
RED_BOTTOM = "#f0434a"
RED_LIP = "#b82530"
PINK_TOP = "#ff8cc6"
PINK_BOTTOM = "#ec3d8f"
PINK_LIP = "#b8246a"
GOLD_TOP = "#ffe16b"
GOLD_BOTTOM = "#ffb21f"
GOLD_LIP = "#d98a0b"
GREY_TOP = "#c4cad4"
GREY_BOTTOM = "#8f97a6"
GREY_LIP = "#6b7280"
INK = "#2b2350"

LANGUAGES = ["en", "de", "nl", "fr", "no", "da", "sv"]
FLAG_OF = {"en": "gb", "de": "de", "nl": "nl", "fr": "fr", "no": "no", "da": "dk", "sv": "se"}

APP_FONT = os.path.join(FONTSOURCE, "boogaloo", "files", "boogaloo-latin-400-normal.woff")

IMAGES = {}


def image(name, w, h, pixels=None):
    """Registers a drawing function for the file `name` of w x h points (twice that in
    pixels unless `pixels` gives the file's size)."""
    def wrap(fn):
        IMAGES[name] = (w, h, pixels, fn)
        return fn
    return wrap


# ---------------------------------------------------------------------------------------------
# Shared shapes


def body(svg, x, y, w, h, r, top, bottom, lip=None, lip_depth=2.5, gloss=0.28, outline=0.55,
         shadow=True, shadow_blur=1.6, shadow_dy=1.6, shadow_opacity=0.35, outline_width=1.2):
    """A glossy rounded body: lip, gradient face, top gloss and a light outline."""
    parts = []
    if lip:
        parts.append(rrect(x, y + lip_depth, w, h, r, fill=lip))
    parts.append(rrect(x, y, w, h, r, fill=svg.linear([(0, top), (1, bottom)])))
    if gloss:
        gh = h * 0.48
        gr = min(r, gh / 2)
        parts.append(rrect(x + 2, y + 1.5, w - 4, gh, max(gr - 1, 0.5),
                           fill=svg.linear([(0, "#ffffff", gloss), (1, "#ffffff", 0.02)])))
    if outline:
        ow = outline_width
        parts.append(rrect(x + ow / 2, y + ow / 2, w - ow, h - ow, max(r - ow / 2, 0.5),
                           fill="none", stroke="#ffffff", stroke_opacity=outline,
                           stroke_width=ow))
    attrs = {}
    if shadow:
        attrs["filter"] = svg.shadow(shadow_blur, shadow_dy, shadow_opacity)
    return group(parts, **attrs)


def disc(svg, cx, cy, r, top, bottom, lip=None, lip_depth=2.0, ring=1.6, gloss=0.32,
         shadow=True, shadow_opacity=0.35, shadow_blur=None, shadow_dy=None):
    """A round glossy badge."""
    parts = []
    if lip:
        parts.append(circle(cx, cy + lip_depth, r, fill=lip))
    parts.append(circle(cx, cy, r, fill=svg.linear([(0, top), (1, bottom)])))
    if gloss:
        parts.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (
            fmt(cx), fmt(cy - r * 0.45), fmt(r * 0.72), fmt(r * 0.42),
            svg.linear([(0, "#ffffff", gloss), (1, "#ffffff", 0.02)])))
    if ring:
        parts.append(circle(cx, cy, r - ring / 2, fill="none", stroke="#ffffff",
                            stroke_width=ring, stroke_opacity=0.85))
    attrs = {}
    if shadow:
        blur = r * 0.08 + 0.8 if shadow_blur is None else shadow_blur
        dy = r * 0.07 + 0.6 if shadow_dy is None else shadow_dy
        attrs["filter"] = svg.shadow(blur, dy, shadow_opacity)
    return group(parts, **attrs)


def icon_on(svg, name, style, cx, cy, size, stroke_width=2.2, shade=0.22):
    """A white icon centred on (cx, cy) with a faint shadow, for coloured bodies."""
    ic = tabler(name, style, cx - size / 2, cy - size / 2, size, "#ffffff", stroke_width)
    if not shade:
        return ic
    return group(ic, filter=svg.shadow(size * 0.03 + 0.3, size * 0.035 + 0.3, shade))


def reveal_badge(svg, cx, cy, r):
    return [disc(svg, cx, cy, r, PURPLE_TOP, PURPLE_BOTTOM, PURPLE_LIP, r * 0.08, r * 0.07),
            icon_on(svg, "bulb", "filled", cx, cy + r * 0.02, r * 1.42)]


def bomb_badge(svg, cx, cy, r):
    return [disc(svg, cx, cy, r, RED_TOP, RED_BOTTOM, RED_LIP, r * 0.08, r * 0.07),
            icon_on(svg, "bomb", "filled", cx, cy + r * 0.06, r * 1.36)]


def coin_badge(svg, cx, cy, r):
    parts = [disc(svg, cx, cy, r, GOLD_TOP, GOLD_BOTTOM, GOLD_LIP, r * 0.1, r * 0.07)]
    parts.append(circle(cx, cy, r * 0.72, fill="none", stroke=GOLD_LIP, stroke_width=r * 0.07,
                        stroke_opacity=0.7))
    parts.append(path(star_points(cx, cy + r * 0.03, r * 0.48, r * 0.21, 5), fill="#ffffff",
                      filter=svg.shadow(r * 0.03, r * 0.04, 0.25)))
    return parts


def star_badge(svg, cx, cy, r):
    return [path(star_points(cx, cy + r * 0.08, r, r * 0.5, 5), fill=svg.linear(
        [(0, GOLD_TOP), (1, GOLD_BOTTOM)]), stroke="#ffffff", stroke_width=r * 0.12,
        stroke_linejoin="round", filter=svg.shadow(r * 0.1, r * 0.1, 0.35))]


# ---------------------------------------------------------------------------------------------
# Background and launch images


def sky(svg, w, h, seed):
    """The game's sky: a blue gradient, a soft glow near the top and faint letter tiles."""
    parts = [rrect(0, 0, w, h, 0, fill=svg.linear(
        [(0, SKY_TOP), (0.55, SKY_MID), (1, SKY_BOTTOM)]))]
    parts.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (
        fmt(w * 0.5), fmt(h * 0.18), fmt(w * 0.9), fmt(h * 0.35),
        svg.radial([(0, "#ffffff", 0.28), (1, "#ffffff", 0)])))
    rnd = random.Random(seed)
    font = GlyphFont(APP_FONT)
    letters = "KELLABYWORDPICTUREQUIZ"
    # Bokeh dots
    for _ in range(26):
        r = rnd.uniform(6, 26)
        parts.append(circle(round(rnd.uniform(0, w), 1), round(rnd.uniform(0, h), 1),
                            round(r, 1), fill="#ffffff", fill_opacity=round(rnd.uniform(0.03, 0.08), 3)))
    # Faint tilted tiles with letters, drifting across the sky
    for i in range(18):
        size = round(rnd.uniform(22, 40), 1)
        x = round(rnd.uniform(-10, w - 10), 1)
        y = round(rnd.uniform(-10, h - 10), 1)
        angle = round(rnd.uniform(-25, 25), 1)
        ch = letters[i % len(letters)]
        glyphs, adv = font.layout(ch, size * 0.7)
        d, _ = glyphs[0]
        s = size * 0.7 / font.upem
        cap = font.cap_height(size * 0.7)
        tile = [rrect(0, 0, size, size, size * 0.2, fill="#ffffff", fill_opacity=0.07)]
        tile.append('<path d="%s" transform="translate(%s %s) scale(%s %s)" fill="#ffffff" '
                    'fill-opacity="0.1"/>' % (d, fmt((size - adv) / 2), fmt((size + cap) / 2),
                                               fmt(s), fmt(-s)))
        parts.append(group(tile, transform="translate(%s %s) rotate(%s %s %s)" % (
            fmt(x), fmt(y), fmt(angle), fmt(size / 2), fmt(size / 2))))
    return parts


@image("images/bgr.png", 320, 568)
def bgr(svg, assets):
    svg.body += sky(svg, 320, 568, 17)


def logo_group(svg, text, cx, cy, max_w, max_h):
    """The title in the app font: cream letters with a thick purple outline, alternately
    tilted, fitted into max_w x max_h points around (cx, cy)."""
    from fontTools.pens.boundsPen import BoundsPen
    font = GlyphFont(APP_FONT)
    size = 100.0
    glyphs, adv = font.layout(text, size, tracking=3.0)
    s = size / font.upem
    top, bottom = 0.0, 0.0
    for ch in text:
        pen = BoundsPen(font.glyphs)
        font.glyphs[font.cmap.get(ord(ch), ".notdef")].draw(pen)
        if pen.bounds:
            top = max(top, pen.bounds[3] * s)
            bottom = min(bottom, pen.bounds[1] * s)
    height = top - bottom
    outline_pts = 3.4  # outline width in final points, on each side of the letter
    scale = min((max_w - 4 * outline_pts) / (adv * 1.04),
                (max_h - 4 * outline_pts) / (height * 1.08))
    paths = []
    for i, (d, x) in enumerate(glyphs):
        gw = font.glyph(text[i])[1] * s
        tilt = -5 if i % 2 == 0 else 4
        lift = -2 if i % 2 == 0 else 1
        t = ('translate(%s %s) rotate(%s %s %s) scale(%s %s)'
             % (fmt(x), fmt(lift), fmt(tilt), fmt(gw / 2), fmt(-height / 2), fmt(s), fmt(-s)))
        paths.append('<path d="%s" transform="%s"/>' % (d, t))
    ox = cx - adv * scale / 2
    oy = cy + (top + bottom) / 2 * scale
    frame = 'translate(%s %s) scale(%s)' % (fmt(ox), fmt(oy), fmt(scale))
    # Stroke widths are in glyph units, which the two scales shrink.
    unit = 1.0 / (s * scale)
    face = svg.linear([(0, "#ffffff"), (0.55, "#fff8e6"), (1, "#ffd873")], 0, 0, 0, 1)
    return [
        group(paths, transform=frame, fill=PURPLE_LIP, stroke=PURPLE_LIP,
              stroke_width=outline_pts * 2.9 * unit, stroke_linejoin="round",
              filter=svg.shadow(1.4 / scale, 1.8 / scale, 0.45)),
        group(paths, transform=frame, fill=PURPLE_BOTTOM, stroke=PURPLE_BOTTOM,
              stroke_width=outline_pts * 2 * unit, stroke_linejoin="round"),
        group(paths, transform=frame, fill=face),
    ]


def title_of(assets, code):
    """The game's title in a language: its texts' "title", else the name of the game."""
    try:
        with open(os.path.join(assets, "texts", code + ".json"), encoding="utf-8") as f:
            value = json.load(f).get("title")
        if isinstance(value, str) and value.strip():
            return value.strip()
    except (OSError, ValueError, AttributeError):
        pass
    return "Kellaby"


def splash(svg, assets):
    w, h = 320, 568
    svg.body += sky(svg, w, h, 5)
    # A sunburst behind the title
    rays = []
    for i in range(16):
        a0 = math.radians(i * 22.5)
        a1 = math.radians(i * 22.5 + 11.25)
        R = 420
        rays.append("M160,250 L%s,%s L%s,%s Z" % (
            fmt(160 + R * math.cos(a0)), fmt(250 + R * math.sin(a0)),
            fmt(160 + R * math.cos(a1)), fmt(250 + R * math.sin(a1))))
    svg.add(path(" ".join(rays), fill=svg.radial([(0, "#ffffff", 0.22), (1, "#ffffff", 0)],
                                                  0.5, 0.44, 0.5)))
    # Two tilted photo frames with the picture-and-word idea: two pictures, one word
    for (fx, angle) in ((98, -7), (222, 6)):
        frame = [rrect(-48, -52, 96, 104, 4, fill="#ffffff")]
        frame.append(rrect(-40, -44, 80, 80, 2, fill=svg.linear([(0, "#bfe9ff"), (1, "#7cc8f5")])))
        frame.append(circle(18, -24, 9, fill="#fff3a8"))
        frame.append(path("M-40,36 L-14,6 L4,22 L18,10 L40,30 L40,36 Z", fill="#5fcf7d"))
        svg.add(group(frame, transform="translate(%s 372) rotate(%s)" % (fmt(fx), fmt(angle)),
                      filter=svg.shadow(3, 3, 0.35)))
    # The answer row of tiles under them
    word = "?" * 5
    for i in range(len(word)):
        x = 160 - 5 * 36 / 2 + i * 36 + 2
        svg.add(group(tile_shape(svg, x, 452, 32), filter=None))
    svg.body += logo_group(svg, title_of(assets, "en"), 160, 232, 270, 110)


@image("Default-568h@2x.png", 320, 568)
def default_tall(svg, assets):
    splash(svg, assets)


@image("Default.png", 320, 568, (640, 960))
def default_short(svg, assets):
    # Shown stretched to the full canvas like the tall one, so it is the same picture drawn
    # into the 640 x 960 file of the shorter phones.
    splash(svg, assets)


def tile_shape(svg, x, y, size):
    """A white letter tile: rounded square with a grey lip and a glossy face."""
    r = size * 0.2
    return [group([
        rrect(x, y + size * 0.07, size, size * 0.93, r, fill="#b9c2d3"),
        rrect(x, y, size, size * 0.93, r, fill=svg.linear([(0, "#ffffff"), (1, "#e9edf4")])),
        rrect(x + size * 0.06, y + size * 0.04, size * 0.88, size * 0.36, r * 0.7,
              fill=svg.linear([(0, "#ffffff", 0.9), (1, "#ffffff", 0)])),
    ], filter=svg.shadow(size * 0.03, size * 0.04, 0.3))]


# ---------------------------------------------------------------------------------------------
# Top bar and rank bar


@image("images/bar_plate.png", 320, 80)
def bar_plate(svg, assets):
    # The face ends at 72 points; the last 8 are its soft shadow on the screen below.
    svg.add(rrect(-20, -20, 360, 92, 14, fill=ORANGE_LIP, filter=svg.shadow(2.5, 2.5, 0.4)))
    svg.add(rrect(-20, -20, 360, 89, 14, fill=svg.linear(
        [(0, ORANGE_TOP), (0.7, "#ff9438"), (1, ORANGE_BOTTOM)])))
    svg.add(rrect(-20, -20, 360, 50, 14, fill=svg.linear(
        [(0, "#ffffff", 0.0), (0.6, "#ffffff", 0.12), (1, "#ffffff", 0.0)])))
    # Faint dots along the bar, like a ticket's edge
    for i in range(17):
        svg.add(circle(10 + i * 20, 64, 1.6, fill="#ffffff", fill_opacity=0.35))
    svg.add(path("M0,68.4 L320,68.4", stroke="#ffffff", stroke_opacity=0.35, stroke_width=0.8))


def logo_image(code):
    def draw(svg, assets):
        svg.body += logo_group(svg, title_of(assets, code), 160, 30, 190, 56)
    return draw


for _code in LANGUAGES:
    image("images/bar_logo_%s.png" % _code, 320, 60)(logo_image(_code))


def bar_button(svg, cx, cy, r, top, bottom, lip):
    return disc(svg, cx, cy, r, top, bottom, lip, 1.6, 1.4, shadow_opacity=0.3)


@image("images/icon_back.png", 50, 36)
def icon_back(svg, assets):
    svg.add(body(svg, 4, 3, 42, 28, 14, PURPLE_TOP, PURPLE_BOTTOM, PURPLE_LIP, 2.2))
    svg.add(icon_on(svg, "arrow-left", "outline", 25, 17, 20, 3.0))


@image("images/bar_icon_trophy.png", 36, 36)
def bar_icon_trophy(svg, assets):
    svg.add(bar_button(svg, 18, 17, 15.5, PURPLE_TOP, PURPLE_BOTTOM, PURPLE_LIP))
    svg.add(icon_on(svg, "trophy", "filled", 18, 17.5, 18))


@image("images/bar_icon_close.png", 36, 36)
def bar_icon_close(svg, assets):
    svg.add(bar_button(svg, 18, 17, 15.5, RED_TOP, RED_BOTTOM, RED_LIP))
    svg.add(icon_on(svg, "x", "outline", 18, 17, 18, 3.4))


@image("images/icon_shop.png", 40, 40)
def icon_shop(svg, assets):
    svg.add(bar_button(svg, 20, 19, 17.5, GREEN_TOP, GREEN_BOTTOM, GREEN_LIP))
    svg.add(icon_on(svg, "shopping-cart", "filled", 19.5, 19.5, 20))


@image("images/rank_plate.png", 320, 44)
def rank_plate(svg, assets):
    svg.add(rrect(-20, -20, 360, 62, 14, fill="#1d1f5c", filter=svg.shadow(2, 2, 0.35)))
    svg.add(rrect(-20, -20, 360, 60, 14, fill=svg.linear([(0, INDIGO_TOP), (1, INDIGO_BOTTOM)])))
    svg.add(path("M6,39 L314,39", stroke="#ffffff", stroke_opacity=0.18, stroke_width=0.8))


@image("images/rank_barplate.png", 112, 22)
def rank_barplate(svg, assets):
    svg.add(rrect(1, 1, 110, 20, 10, fill="#15164a", stroke="#ffffff", stroke_opacity=0.35,
                  stroke_width=1.2))
    svg.add(rrect(3, 2.5, 106, 6, 3, fill="#000000", fill_opacity=0.25))


def meter_fill(svg):
    return svg.linear([(0, "#d4ff7a"), (0.45, "#7be05a"), (1, "#2ea84a")])


@image("images/rank_bar.png", 90, 16)
def rank_bar(svg, assets):
    # Stretched sideways to show the fill, so it is uniform across its width.
    svg.add(rrect(0, 0, 90, 16, 0, fill=meter_fill(svg)))
    svg.add(rrect(0, 2.5, 90, 4, 0, fill="#ffffff", fill_opacity=0.45))
    svg.add(rrect(0, 14, 90, 2, 0, fill="#1f7a35", fill_opacity=0.5))


@image("images/rank_barend.png", 8, 16)
def rank_barend(svg, assets):
    svg.add(path("M8,0 A8,8 0 0 0 8,16 Z", fill=meter_fill(svg)))
    svg.add(path("M8,2.5 L3.2,2.5 A8,8 0 0 0 1.7,6.5 L8,6.5 Z", fill="#ffffff",
                 fill_opacity=0.45))


@image("images/rank_rankicon.png", 20, 20)
def rank_rankicon(svg, assets):
    svg.body += star_badge(svg, 10, 9.6, 8.6)


@image("images/rank_lvlicon.png", 20, 20)
def rank_lvlicon(svg, assets):
    svg.add(disc(svg, 10, 9.6, 8.6, "#7fe0ff", "#2fa4e8", None, ring=1.2, shadow_opacity=0.3))
    svg.add(icon_on(svg, "puzzle", "filled", 10, 9.8, 11, shade=0.15))


# ---------------------------------------------------------------------------------------------
# Question screen


@image("images/qq_photoframe.png", 150, 150)
def qq_photoframe(svg, assets):
    # A polaroid: the 120 x 120 photo sits 4 points above the frame's centre.
    svg.add(rrect(6, 3, 138, 143, 3, fill=svg.linear([(0, "#ffffff"), (1, "#f1f3f7")]),
                  filter=svg.shadow(3, 2.5, 0.4)))
    svg.add(rrect(15, 11, 120, 120, 1, fill="#dfe5ee"))
    svg.add(rrect(15, 11, 120, 120, 1, fill="none", stroke="#000000", stroke_opacity=0.12,
                  stroke_width=1))


@image("images/tile_empty.png", 36, 36)
def tile_empty(svg, assets):
    svg.add(rrect(2, 3, 32, 32, 7, fill="#ffffff", fill_opacity=0.35))
    svg.add(rrect(2, 2, 32, 32, 7, fill="#0b1a55", fill_opacity=0.32))
    svg.add(rrect(3, 2.5, 30, 8, 5, fill="#000000", fill_opacity=0.15))


@image("images/tile_white.png", 46, 46)
def tile_white(svg, assets):
    svg.body += tile_shape(svg, 1.5, 1, 43)


def hint_button(svg, top, bottom, lip, badge):
    svg.add(body(svg, 2, 2, 94, 34, 17, top, bottom, lip, 3))
    svg.body += badge(svg, 19.5, 19, 14)


@image("images/hint_reveal.png", 98, 40)
def hint_reveal(svg, assets):
    hint_button(svg, PURPLE_TOP, PURPLE_BOTTOM, PURPLE_LIP, reveal_badge)


@image("images/hint_bomb.png", 98, 40)
def hint_bomb(svg, assets):
    hint_button(svg, RED_TOP, RED_BOTTOM, RED_LIP, bomb_badge)


def side_tab(svg, top, bottom, lip, icon, style):
    # Drawn for the right edge; the left one is shown mirrored. The body runs off the edge.
    svg.add(body(svg, 3, 2, 58, 52, 14, top, bottom, lip, 3))
    svg.add(icon_on(svg, icon, style, 21, 27, 24, 2.4))


@image("images/hintshare_shop.png", 41, 58)
def hintshare_shop(svg, assets):
    side_tab(svg, GREEN_TOP, GREEN_BOTTOM, GREEN_LIP, "shopping-cart", "filled")


@image("images/hintshare_free.png", 41, 58)
def hintshare_free(svg, assets):
    side_tab(svg, PINK_TOP, PINK_BOTTOM, PINK_LIP, "gift", "filled")


@image("images/circle_ping.png", 22, 22)
def circle_ping(svg, assets):
    svg.add(disc(svg, 11, 10.5, 9.5, "#ff6b6b", "#e8283c", "#a81528", 1.0, 1.8,
                 shadow_opacity=0.3))


@image("images/tutorial_arrow.png", 32, 32)
def tutorial_arrow(svg, assets):
    # Points right; the tutorial turns it towards what each slide explains.
    d = "M3,12 L16,12 L16,5 L29,16 L16,27 L16,20 L3,20 Z"
    svg.add(path(d, fill=svg.linear([(0, GOLD_TOP), (1, GOLD_BOTTOM)]), stroke="#ffffff",
                 stroke_width=2.2, stroke_linejoin="round", filter=svg.shadow(1.2, 1.2, 0.45)))


@image("images/spark_glow.png", 40, 40)
def spark_glow(svg, assets):
    svg.add(circle(20, 20, 20, fill=svg.radial([(0, "#ffffff", 0.85), (0.35, "#ffffff", 0.35),
                                                (1, "#ffffff", 0)])))
    svg.add(path(star_points(20, 20, 19, 2.6, 4, -90), fill="#ffffff", fill_opacity=0.9))
    svg.add(path(star_points(20, 20, 9, 1.8, 4, -45), fill="#ffffff", fill_opacity=0.6))


@image("images/spark_glowcircle.png", 20, 20)
def spark_glowcircle(svg, assets):
    svg.add(circle(10, 10, 10, fill=svg.radial([(0, "#ffffff", 1), (0.45, "#ffffff", 0.9),
                                                (0.7, "#ffffff", 0.35), (1, "#ffffff", 0)])))


# ---------------------------------------------------------------------------------------------
# Menu buttons (the bar itself is drawn by the game in the button's colour)


@image("images/btn_shadow.png", 320, 8)
def btn_shadow(svg, assets):
    svg.add(rrect(0, 0, 320, 8, 0, fill=svg.linear([(0, "#000000", 0.55), (1, "#000000", 0)])))


@image("images/mm_b_shadow.png", 360, 8)
def mm_b_shadow(svg, assets):
    svg.add(rrect(0, 0, 360, 8, 0, fill=svg.linear([(0, "#000000", 0.55), (1, "#000000", 0)])))


@image("images/mm_b_arrow.png", 32, 32)
def mm_b_arrow(svg, assets):
    svg.add(circle(16, 16, 13, fill="#ffffff", fill_opacity=0.22, stroke="#ffffff",
                   stroke_opacity=0.6, stroke_width=1.4))
    svg.add(icon_on(svg, "chevron-right", "outline", 17, 16, 20, 3.2))


@image("images/mini_icon_reveals.png", 20, 20)
def mini_icon_reveals(svg, assets):
    # White, so the game can tint it in the button's colour.
    svg.add(tabler("bulb", "filled", 0.5, 0.5, 19, "#ffffff"))


@image("images/mini_icon_splash.png", 60, 60)
def mini_icon_splash(svg, assets):
    svg.add(path(star_points(30, 30, 28, 21, 14, -90), fill="#ffffff", stroke="#ffffff",
                 stroke_width=2, stroke_linejoin="round", filter=svg.shadow(1.5, 1.5, 0.3)))


def nice_icon(name, style, stroke_width=2.4, size=40):
    def draw(svg, assets):
        svg.add(icon_on(svg, name, style, 24, 24, size, stroke_width, shade=0.28))
    return draw


@image("images/btn_icon_play.png", 48, 48)
def btn_icon_play(svg, assets):
    # The main menu writes the next puzzle's number over this disc in the button's colour.
    svg.add(group([
        circle(24, 24, 21.5, fill="none", stroke="#ffffff", stroke_width=2.2),
        circle(24, 24, 17, fill="#ffffff"),
    ], filter=svg.shadow(0.9, 1.1, 0.28)))


image("images/btn_icon_facebook.png", 48, 48)(nice_icon("brand-facebook", "outline", 2.6, 40))
image("images/btn_icon_shop.png", 48, 48)(nice_icon("shopping-cart", "filled"))
image("images/btn_icon_settings.png", 48, 48)(nice_icon("settings", "filled"))
image("images/btn_icon_cancel.png", 48, 48)(nice_icon("circle-x", "filled"))
image("images/btn_icon_ffw.png", 48, 48)(nice_icon("player-track-next", "filled"))
image("images/btn_icon_trophy.png", 48, 48)(nice_icon("trophy", "filled"))
image("images/btn_icon_moregames.png", 48, 48)(nice_icon("device-gamepad-2", "filled"))


# ---------------------------------------------------------------------------------------------
# Rewards


def badge_image(badge, size):
    def draw(svg, assets):
        r = size * 0.43
        svg.body += badge(svg, size / 2, size / 2 - size * 0.02, r)
    return draw


for _kind, _badge in (("reveals", reveal_badge), ("bombs", bomb_badge), ("coins", coin_badge)):
    image("images/bonus_icon_%s.png" % _kind, 64, 64)(badge_image(_badge, 64))
for _kind, _badge in (("reveal", reveal_badge), ("bomb", bomb_badge), ("coins", coin_badge)):
    image("images/purchased_%s.png" % _kind, 100, 100)(badge_image(_badge, 100))
image("images/shop_icon_reveals.png", 40, 40)(badge_image(reveal_badge, 40))


@image("images/purchased_plate.png", 160, 160)
def purchased_plate(svg, assets):
    # Blue, so the purple reveal, the red bomb and the gold coin all stand out on it.
    svg.add(body(svg, 8, 6, 144, 144, 26, "#4fd3ff", "#2a7fe6", "#1c57a8", 4, gloss=0.22,
                 outline=0.8, outline_width=2.5, shadow_blur=4, shadow_dy=3,
                 shadow_opacity=0.4))
    svg.add(circle(80, 58, 52, fill=svg.radial([(0, "#ffffff", 0.35), (1, "#ffffff", 0)])))


@image("images/hintsmenu_button_white.png", 256, 64)
def hintsmenu_button_white(svg, assets):
    # White and light grey only: the menu tints it in each bonus action's colour.
    svg.add(body(svg, 3, 3, 250, 54, 16, "#ffffff", "#e3e7ee", "#aab3c2", 3.5, gloss=0.5,
                 outline=0.9, shadow_opacity=0.3))


@image("images/hintsmenu_plate_arrow_white.png", 16, 16)
def hintsmenu_plate_arrow_white(svg, assets):
    svg.add(icon_on(svg, "chevron-right", "outline", 8.5, 8, 16, 3.6, shade=0.25))


@image("images/qq_arrowscroll.png", 14, 340)
def qq_arrowscroll(svg, assets):
    grey = "#a3adbd"
    svg.add(rrect(5, 16, 4, 308, 2, fill="#d7dde6"))
    svg.add(rrect(4, 18, 6, 70, 3, fill=grey))
    svg.add(path("M2,11 L7,4 L12,11", fill="none", stroke=grey, stroke_width=2.6,
                 stroke_linecap="round", stroke_linejoin="round"))
    svg.add(path("M2,329 L7,336 L12,329", fill="none", stroke=grey, stroke_width=2.6,
                 stroke_linecap="round", stroke_linejoin="round"))


# ---------------------------------------------------------------------------------------------
# Settings, friends


def sound_switch(on):
    # The lip and the drop shadow end inside the picture with room to spare (about three blur
    # widths), so the switch is never cut flat at its bottom edge.
    def draw(svg, assets):
        top, bottom, lip = (GREEN_TOP, GREEN_BOTTOM, GREEN_LIP) if on else (
            GREY_TOP, GREY_BOTTOM, GREY_LIP)
        svg.add(disc(svg, 50, 46, 42, top, bottom, lip, 3.2, 3, shadow_blur=2.4, shadow_dy=2.2))
        svg.add(icon_on(svg, "volume" if on else "volume-off", "outline", 50, 46, 50, 2.4))
    return draw


image("images/settings_sound_on.png", 100, 100)(sound_switch(True))
image("images/settings_sound_off.png", 100, 100)(sound_switch(False))


@image("images/emptyfb.png", 50, 50)
def emptyfb(svg, assets):
    svg.add(rrect(1, 1, 48, 48, 10, fill=svg.linear([(0, "#dce7f3"), (1, "#b7c6d8")])))
    svg.add(group(tabler("user", "filled", 7, 9, 36, "#ffffff"),
                  clip_path=svg.clip(rrect(1, 1, 48, 48, 10))))


# ---------------------------------------------------------------------------------------------
# Language flags


def flag_image(code):
    def draw(svg, assets):
        clip = svg.clip(circle(50, 49, 40))
        svg.add(circle(50, 49, 46, fill="#ffffff", filter=svg.shadow(2.5, 2.5, 0.35)))
        svg.add(group(flag(FLAG_OF[code], 10, 9, 80), clip_path=clip))
        svg.add('<ellipse cx="50" cy="31" rx="30" ry="17" fill="%s"/>' % svg.linear(
            [(0, "#ffffff", 0.45), (1, "#ffffff", 0)]))
        svg.add(circle(50, 49, 40, fill="none", stroke="#000000", stroke_opacity=0.12,
                       stroke_width=1))
    return draw


for _code in LANGUAGES:
    image("q_language/%s.png" % _code, 100, 100)(flag_image(_code))


@image("q_language/highlight.png", 100, 100)
def highlight(svg, assets):
    svg.add(path(star_points(50, 49, 50, 41, 18, -90), fill=svg.linear(
        [(0, GOLD_TOP), (1, GOLD_BOTTOM)]), stroke="#ffffff", stroke_width=1.5,
        stroke_linejoin="round"))
    svg.add(circle(50, 49, 44, fill=svg.radial([(0.8, "#fff6c2", 1), (1, GOLD_TOP, 1)])))


# ---------------------------------------------------------------------------------------------
# Loader, promotions, rating panel


@image("q_options/loader.png", 50, 50)
def loader(svg, assets):
    for i in range(10):
        a = math.radians(-90 + i * 36)
        r = 3.2 + i * 0.22
        svg.add(circle(25 + 18 * math.cos(a), 25 + 18 * math.sin(a), r, fill="#ffffff",
                       fill_opacity=round(0.15 + 0.085 * i, 3)))


@image("q_promo/close.png", 40, 40)
def promo_close(svg, assets):
    svg.add(disc(svg, 20, 19.5, 17, RED_TOP, RED_BOTTOM, RED_LIP, 1.8, 2.2))
    svg.add(icon_on(svg, "x", "outline", 20, 19.5, 20, 3.6))


@image("q_promo/closeplate.png", 40, 40)
def promo_closeplate(svg, assets):
    svg.add(disc(svg, 20, 19.5, 17, "#6b7080", "#3d414d", "#262933", 1.8, 2.2))


@image("q_promo/fade.png", 320, 568)
def promo_fade(svg, assets):
    svg.add(rrect(0, 0, 320, 568, 0, fill=svg.radial(
        [(0, "#0b0d24", 0.6), (1, "#0b0d24", 0.8)], 0.5, 0.5, 0.75)))


@image("q_infoscreen/infoplate.png", 320, 568)
def infoplate(svg, assets):
    svg.add(rrect(14, 34, 292, 500, 26, fill="#d9dfe9", filter=svg.shadow(6, 6, 0.45)))
    svg.add(rrect(14, 30, 292, 500, 26, fill=svg.linear([(0, "#ffffff"), (1, "#eef2f8")])))
    svg.add(rrect(14, 30, 292, 500, 26, fill="none", stroke="#ffffff", stroke_width=3))
    svg.add(group(rrect(14, 30, 292, 104, 0, fill=svg.linear(
        [(0, "#fff3c4"), (1, "#ffffff", 0)])), clip_path=svg.clip(rrect(14, 30, 292, 500, 26))))
    for i, x in enumerate((92, 126, 160, 194, 228)):
        r = 16 if i == 2 else 13
        svg.body += star_badge(svg, x, 64 - (4 if i == 2 else 0), r)


# ---------------------------------------------------------------------------------------------
# More-games carousel


@image("q_morecarousel/mask.png", 310, 170)
def carousel_mask(svg, assets):
    # White where the list shows; a transparent black border all round.
    svg.add(rrect(2, 2, 306, 166, 0, fill="#ffffff"))


@image("q_morecarousel/plate.png", 320, 210)
def carousel_plate(svg, assets):
    svg.add(rrect(0, 0, 320, 240, 0, fill=svg.linear([(0, INDIGO_TOP, 0.92),
                                                     (1, INDIGO_BOTTOM, 0.96)])))
    svg.add(path("M0,0.5 L320,0.5", stroke="#ffffff", stroke_opacity=0.3, stroke_width=1))


@image("q_morecarousel/headline.png", 320, 20)
def carousel_headline(svg, assets):
    svg.add(rrect(0, 0, 320, 20, 0, fill=svg.linear([(0, ORANGE_TOP), (1, ORANGE_BOTTOM)])))
    svg.add(rrect(0, 0, 320, 7, 0, fill="#ffffff", fill_opacity=0.2))
    svg.add(path("M0,19.4 L320,19.4", stroke=ORANGE_LIP, stroke_width=1.2))


@image("q_morecarousel/c_btn.png", 310, 80)
def carousel_row(svg, assets):
    svg.add(body(svg, 3, 5, 304, 70, 16, "#6b7bff", "#4553d8", "#2f3aa6", 3, gloss=0.18,
                 outline=0.35))


@image("q_morecarousel/c_icon.png", 72, 72)
def carousel_icon(svg, assets):
    # The 64-point icon sits 2 points above this frame's centre.
    svg.add(rrect(2, 1.5, 68, 68, 16, fill="#ffffff", filter=svg.shadow(1.5, 1.8, 0.35)))
    svg.add(rrect(4, 3.5, 64, 64, 14, fill="#e6ebf3"))


@image("q_morecarousel/c_button.png", 70, 34)
def carousel_button(svg, assets):
    svg.add(body(svg, 2, 2, 66, 27, 13.5, GREEN_TOP, GREEN_BOTTOM, GREEN_LIP, 2.5))


@image("q_morecarousel/c_new.png", 46, 46)
def carousel_new(svg, assets):
    # A sash across the row's top-right corner; the game writes the badge text along it.
    band = "M4,0 L22,0 L46,24 L46,42 Z"
    svg.add(group(path(band, fill=svg.linear([(0, "#ff6b6b"), (1, "#e02a3c")], 0, 0, 1, 1)),
                  clip_path=svg.clip(rrect(0, 0, 46, 46, 0)), filter=svg.shadow(1.2, 1.2, 0.35)))
    svg.add(path("M8.5,0.5 L45.5,37.5", stroke="#ffffff", stroke_opacity=0.7, stroke_width=1))
    svg.add(path("M19.5,0.5 L45.5,26.5", stroke="#ffffff", stroke_opacity=0.7, stroke_width=1))


@image("q_moreapps/empty.png", 70, 70)
def moreapps_empty(svg, assets):
    svg.add(rrect(1, 1, 68, 68, 16, fill=svg.linear([(0, "#c9d3e3"), (1, "#9aa8c0")])))
    svg.add(icon_on(svg, "device-gamepad-2", "filled", 35, 35, 40, shade=0.15))


# ---------------------------------------------------------------------------------------------
# Post dialog


@image("uiFacebook.png", 322.5, 198.5)
def post_panel(svg, assets):
    w, h = 322.5, 198.5
    clip = svg.clip(rrect(1, 1, w - 2, h - 2, 12))
    svg.add(rrect(1, 1, w - 2, h - 2, 12, fill="#ffffff", filter=svg.shadow(3, 3, 0.4)))
    svg.add(group([
        rrect(0, 0, w, 44, 0, fill=svg.linear([(0, "#5aa9ea"), (1, "#3b86d6")])),
        rrect(0, 0, w, 14, 0, fill="#ffffff", fill_opacity=0.15),
        rrect(0, 44, w, 1.2, 0, fill="#2c6cb3"),
    ], clip_path=clip))
    svg.add(icon_on(svg, "pencil", "outline", w / 2, 22, 22, 2.4, shade=0.2))
    svg.add(rrect(9, 51, w - 18, 138, 8, fill="#f5f7fb", stroke="#c9d3e0", stroke_width=1))
    svg.add(rrect(1, 1, w - 2, h - 2, 12, fill="none", stroke="#ffffff", stroke_width=1.5))


def post_button(top, bottom, stroke):
    def draw(svg, assets):
        svg.add(rrect(2, 3.5, 62, 26, 9, fill=stroke))
        svg.add(rrect(2, 2, 62, 26, 9, fill=svg.linear([(0, top), (1, bottom)]),
                      stroke=stroke, stroke_width=1))
        svg.add(rrect(4, 3.5, 58, 10, 6, fill="#ffffff", fill_opacity=0.5))
    return draw


image("uiCancelar.png", 66, 31.5)(post_button("#ffffff", "#dfe4ec", "#9eabbf"))
image("uiEnviar.png", 66, 31.5)(post_button("#ffffff", "#cfe8d6", "#4aa866"))


# ---------------------------------------------------------------------------------------------


# The launch images are the first frame a player sees: beside each PNG the game ships an
# uncompressed 32-bit copy, which SDL reads in about a millisecond instead of the PNG's ten.
LAUNCH_IMAGES = ("Default-568h@2x.png", "Default.png")


def write_uncompressed_copy(png):
    bmp = os.path.splitext(png)[0] + ".bmp"
    subprocess.run([CONVERT, png, "-alpha", "on", "-define", "bmp:format=bmp4", bmp], check=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    assets = os.path.abspath(sys.argv[1])
    only = set(sys.argv[2:])
    for name in sorted(IMAGES):
        if only and name not in only:
            continue
        w, h, pixels, fn = IMAGES[name]
        svg = Svg(w, h)
        fn(svg, assets)
        pw, ph = pixels or (None, None)
        out = os.path.join(assets, name)
        render(svg, out, pw, ph)
        if name in LAUNCH_IMAGES:
            write_uncompressed_copy(out)
    print("ui: %d images" % (len(only) if only else len(IMAGES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
