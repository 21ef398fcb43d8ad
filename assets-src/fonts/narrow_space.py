"""Adds a narrow no-break space (U+202F) to a font that lacks one.

French sets "!", "?" and ":" apart from the word before them with this space. The app font has
only the wide no-break space (U+00A0, twice its word space), so without a glyph of its own the
narrow space would show as a missing-glyph box. The new glyph is empty, 60 % of a word space
wide; nothing else in the font changes.

The font's Open Font License reserves its name for the original, so a font that gets the glyph
is renamed (`--family`). The head table keeps its time stamps, so the output is the same bytes
on every run.

    narrow_space.py FONT.woff --family "New Family"
"""

import argparse
import sys

from fontTools.ttLib import TTFont

NARROW = 0x202F
SHARE_OF_SPACE = 0.6


def rename(font, family):
    # Family, full name, PostScript name and the typographic family, in every platform's record.
    names = font["name"]
    style = names.getDebugName(2) or "Regular"
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    for record in names.names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID == 4:
            record.string = family + ("" if style == "Regular" else " " + style)
        elif record.nameID == 6:
            record.string = postscript
        elif record.nameID == 3:
            record.string = postscript


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("font")
    parser.add_argument("--family", required=True)
    args = parser.parse_args()

    font = TTFont(args.font, recalcTimestamp=False)
    cmap = font.getBestCmap()
    if NARROW in cmap:
        return 0
    space = cmap.get(0x20)
    if space is None:
        print(f"{args.font}: no word space to size the narrow space from", file=sys.stderr)
        return 1
    width = round(font["hmtx"][space][0] * SHARE_OF_SPACE)

    name = "uni202F"
    order = font.getGlyphOrder() + [name]
    font.setGlyphOrder(order)
    glyph = font["glyf"].glyphs.get(space).__class__()
    glyph.numberOfContours = 0
    font["glyf"][name] = glyph
    font["hmtx"][name] = (width, 0)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[NARROW] = name
    font["maxp"].numGlyphs = len(order)
    rename(font, args.family)
    font.save(args.font)
    return 0


if __name__ == "__main__":
    sys.exit(main())
