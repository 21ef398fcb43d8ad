#!/usr/bin/env bash
# Copies the four font families into assets/fonts/ and writes the registry the
# engine reads to turn a font name from the game's options into a file.
#
# The files are the packages' own WOFF files: FreeType opens WOFF (zlib)
# everywhere, WOFF2 needs brotli, which not every build of it has. Only the app
# font is changed: it gets the narrow no-break space the French texts put
# before ! ? : (narrow_space.py), and with it another family name, as its
# licence reserves "Boogaloo" for the original.
# The "latin" subset holds every letter of the game's seven languages
# (Æ Ø Å Ä Ö Ü ß É È Ê Ë À Â Î Ï Ô Œ Ù Û Ç Ñ ...).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
src="$root/assets-src/ui/node_modules/@fontsource"
out="$root/assets/fonts"
mkdir -p "$out"

# family package, file in the package, name in assets/fonts
fonts=(
  "boogaloo   boogaloo-latin-400-normal.woff    boogaloo-regular.woff"
  "bebas-neue bebas-neue-latin-400-normal.woff  bebas-neue-regular.woff"
  "courgette  courgette-latin-400-normal.woff   courgette-regular.woff"
  "fredoka    fredoka-latin-600-normal.woff     fredoka-semibold.woff"
)
for row in "${fonts[@]}"; do
  read -r pkg file name <<<"$row"
  cp "$src/$pkg/files/$file" "$out/$name"
  # The Open Font License asks for the licence to travel with the font.
  cp "$src/$pkg/LICENSE" "$out/LICENSE-$pkg.txt"
done
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$here/narrow_space.py" "$out/boogaloo-regular.woff" \
  --family "Kellaby Tiles"

# Both the desktop names and the phone aliases of each option point at one file.
cat >"$out/fonts.json" <<'JSON'
{
  "Boogaloo-Regular": "fonts/boogaloo-regular.woff",
  "q_appfont": "fonts/boogaloo-regular.woff",
  "Bebas Neue": "fonts/bebas-neue-regular.woff",
  "q_moreappsfont": "fonts/bebas-neue-regular.woff",
  "Honey Script": "fonts/courgette-regular.woff",
  "q_moreappsfont2": "fonts/courgette-regular.woff",
  "Curse Casual JVE": "fonts/fredoka-semibold.woff"
}
JSON
echo "fonts: $(ls "$out" | wc -l) files in assets/fonts"
