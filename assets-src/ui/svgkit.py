"""Small helpers for drawing the interface images as SVG and writing them as PNG.

Every image is designed in points (the 320 x 568 canvas) and rendered at twice that size,
so it stays crisp on the 640 x 1136 screen. Output is deterministic: the PNGs carry no time
stamps, no tool versions and no random data.
"""

import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODULES = os.path.join(HERE, "node_modules")
TABLER = os.path.join(MODULES, "@tabler", "icons", "icons")
FLAGS = os.path.join(MODULES, "flag-icons", "flags", "1x1")
FONTSOURCE = os.path.join(MODULES, "@fontsource")

# ImageMagick's own convert; a wrapper earlier in PATH must not take its place.
CONVERT = os.environ.get("KELLABY_CONVERT", "/usr/bin/convert")
RSVG = os.environ.get("KELLABY_RSVG", "rsvg-convert")

SCALE = 2  # pixels per point


def fmt(v):
    """A number as short, stable SVG text."""
    if isinstance(v, float):
        s = ("%.3f" % v).rstrip("0").rstrip(".")
        return "0" if s in ("-0", "") else s
    return str(v)


class Svg:
    """An SVG document in point units with a shared <defs> section and unique ids."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self._ids = 0

    def uid(self, prefix):
        self._ids += 1
        return "%s%d" % (prefix, self._ids)

    def add(self, text):
        self.body.append(text)

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1):
        """A gradient across the shape's box; stops are (offset, colour[, opacity])."""
        gid = self.uid("lg")
        parts = ['<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">'
                 % (gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2))]
        for s in stops:
            op = s[2] if len(s) > 2 else 1
            parts.append('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>'
                         % (fmt(s[0]), s[1], fmt(op)))
        parts.append("</linearGradient>")
        self.defs.append("".join(parts))
        return "url(#%s)" % gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        gid = self.uid("rg")
        fx = cx if fx is None else fx
        fy = cy if fy is None else fy
        parts = ['<radialGradient id="%s" cx="%s" cy="%s" r="%s" fx="%s" fy="%s">'
                 % (gid, fmt(cx), fmt(cy), fmt(r), fmt(fx), fmt(fy))]
        for s in stops:
            op = s[2] if len(s) > 2 else 1
            parts.append('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>'
                         % (fmt(s[0]), s[1], fmt(op)))
        parts.append("</radialGradient>")
        self.defs.append("".join(parts))
        return "url(#%s)" % gid

    def shadow(self, blur=2.0, dy=1.5, opacity=0.35, dx=0.0):
        """A soft drop shadow filter; returns the attribute value to use."""
        fid = self.uid("sh")
        self.defs.append(
            '<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%" '
            'color-interpolation-filters="sRGB">'
            '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/>'
            '<feOffset dx="%s" dy="%s" result="o"/>'
            '<feComponentTransfer><feFuncA type="linear" slope="%s"/></feComponentTransfer>'
            '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
            % (fid, fmt(blur), fmt(dx), fmt(dy), fmt(opacity)))
        return "url(#%s)" % fid

    def blur(self, amount):
        fid = self.uid("bl")
        self.defs.append('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
                         '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, fmt(amount)))
        return "url(#%s)" % fid

    def clip(self, inner):
        cid = self.uid("cp")
        self.defs.append('<clipPath id="%s">%s</clipPath>' % (cid, inner))
        return "url(#%s)" % cid

    def text(self):
        return ('<svg xmlns="http://www.w3.org/2000/svg" '
                'xmlns:xlink="http://www.w3.org/1999/xlink" width="%s" height="%s" '
                'viewBox="0 0 %s %s" preserveAspectRatio="none">'
                '<defs>%s</defs>%s</svg>'
                % (fmt(self.w), fmt(self.h), fmt(self.w), fmt(self.h),
                   "".join(self.defs), "".join(self.body)))


def rrect(x, y, w, h, r, **attrs):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" ry="%s"%s/>' % (
        fmt(x), fmt(y), fmt(w), fmt(h), fmt(r), fmt(r), attr_text(attrs))


def circle(cx, cy, r, **attrs):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (fmt(cx), fmt(cy), fmt(r), attr_text(attrs))


def path(d, **attrs):
    return '<path d="%s"%s/>' % (d, attr_text(attrs))


def group(inner, **attrs):
    return "<g%s>%s</g>" % (attr_text(attrs), "".join(inner) if isinstance(inner, list) else inner)


def attr_text(attrs):
    out = []
    for k in sorted(attrs):
        v = attrs[k]
        if v is None:
            continue
        out.append(' %s="%s"' % (k.rstrip("_").replace("_", "-"), fmt(v)))
    return "".join(out)


def star_points(cx, cy, outer, inner, points, rotation=-90.0):
    import math
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(rotation + i * 180.0 / points)
        pts.append("%s,%s" % (fmt(cx + r * math.cos(a)), fmt(cy + r * math.sin(a))))
    return "M" + " L".join(pts) + " Z"


_ICON_STRIP = re.compile(r'<path stroke="none" d="M0 0h24v24H0z" fill="none"\s*/>')


def tabler(name, style, x, y, size, color="#ffffff", stroke_width=2.0, opacity=1.0):
    """A tabler icon (24 x 24 design grid) placed with its box at (x, y), `size` points wide."""
    with open(os.path.join(TABLER, style, name + ".svg"), encoding="utf-8") as f:
        src = f.read()
    inner = src[src.index(">", src.index("<svg")) + 1: src.rindex("</svg>")]
    inner = _ICON_STRIP.sub("", inner).replace("currentColor", color).strip()
    s = size / 24.0
    if style == "filled":
        paint = 'fill="%s" stroke="none"' % color
    else:
        paint = ('fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" '
                 'stroke-linejoin="round"' % (color, fmt(stroke_width)))
    return '<g transform="translate(%s %s) scale(%s)" %s opacity="%s">%s</g>' % (
        fmt(x), fmt(y), fmt(s), paint, fmt(opacity), inner)


def flag(code, x, y, size):
    """The square flag of a country code, its inner markup placed into a size x size box."""
    with open(os.path.join(FLAGS, code + ".svg"), encoding="utf-8") as f:
        src = f.read()
    m = re.search(r'viewBox="([\d.\s-]+)"', src)
    vb = [float(v) for v in m.group(1).split()]
    inner = src[src.index(">", src.index("<svg")) + 1: src.rindex("</svg>")]
    # Ids inside the flag files could collide with ours; prefix them.
    inner = re.sub(r'id="([^"]+)"', lambda m_: 'id="f%s-%s"' % (code, m_.group(1)), inner)
    inner = re.sub(r'url\(#([^)]+)\)', lambda m_: 'url(#f%s-%s)' % (code, m_.group(1)), inner)
    inner = re.sub(r'href="#([^"]+)"', lambda m_: 'href="#f%s-%s"' % (code, m_.group(1)), inner)
    s = size / vb[2]
    return '<g transform="translate(%s %s) scale(%s) translate(%s %s)">%s</g>' % (
        fmt(x), fmt(y), fmt(s), fmt(-vb[0]), fmt(-vb[1]), inner)


class GlyphFont:
    """Outlines of a font's glyphs as SVG paths, for text that is part of a picture."""

    def __init__(self, file):
        from fontTools.ttLib import TTFont
        self.font = TTFont(file)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()
        self.upem = self.font["head"].unitsPerEm
        self.ascent = self.font["hhea"].ascent

    def glyph(self, ch):
        from fontTools.pens.svgPathPen import SVGPathPen
        name = self.cmap.get(ord(ch), ".notdef")
        pen = SVGPathPen(self.glyphs)
        self.glyphs[name].draw(pen)
        return pen.getCommands(), self.glyphs[name].width

    def layout(self, text, size, tracking=0.0):
        """[(path d in font units, x offset in points)] and the total advance in points."""
        s = size / self.upem
        x = 0.0
        out = []
        for ch in text:
            d, adv = self.glyph(ch)
            out.append((d, x))
            x += adv * s + tracking
        return out, x - tracking

    def cap_height(self, size):
        os2 = self.font["OS/2"]
        ch = getattr(os2, "sCapHeight", 0) or int(self.upem * 0.7)
        return ch * size / self.upem


def render(svg, out, pw=None, ph=None):
    """Renders the SVG to a PNG of pw x ph pixels (default: twice its point size)."""
    pw = pw or int(round(svg.w * SCALE))
    ph = ph or int(round(svg.h * SCALE))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.svg")
        raw = os.path.join(tmp, "raw.png")
        with open(src, "w", encoding="utf-8") as f:
            f.write(svg.text())
        subprocess.run([RSVG, "-w", str(pw), "-h", str(ph), "-f", "png", "-o", raw, src],
                       check=True)
        finish_png(raw, out)


def finish_png(src, out, extra=()):
    """Rewrites a PNG as 8-bit RGBA with no metadata, so reruns give identical bytes. A picture
    without any transparency is written as RGB: it decodes faster and the game draws it
    without blending (the full-screen background and launch images are on the start-up path)."""
    opaque = subprocess.run([CONVERT, src, *extra, "-format", "%[opaque]", "info:"], check=True,
                            capture_output=True, text=True).stdout.strip().lower() == "true"
    form = ["-alpha", "off", "PNG24:" + out] if opaque else ["PNG32:" + out]
    subprocess.run([CONVERT, src, *extra, "-strip", "-define", "png:exclude-chunks=date,time",
                    "+set", "date:create", "+set", "date:modify", *form], check=True)
