#!/usr/bin/env bash
# Writes rival_words.txt beside the contact sheets: the content tools' rival-word report of the
# shipped catalogue (every word of a drawn glyph the keyboard can spell instead of the answer,
# the ones kept and why, and the pictures whose words do not name the answer).
#
#   ./rival_report.sh [KELLABY_DEV]     (default: build/release/kellaby-dev, else build/asan/)
#
# Needs Debian's unicode-cldr-core (scripts/install-deps installs it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
dev="${1:-}"
if [ -z "$dev" ]; then
  for candidate in "$repo/build/release/kellaby-dev" "$repo/build/asan/kellaby-dev"; do
    if [ -x "$candidate" ]; then dev="$candidate"; break; fi
  done
fi
[ -n "$dev" ] || { echo "rival_report: no kellaby-dev built (make release)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The tool exits with 1 when it lists a problem; the report is written either way.
"$dev" --headless --data-dir "$work" --assets "$repo/assets" --tool checkRivalWords >/dev/null 2>&1 || true
[ -s "$work/DEBUG.txt" ] || { echo "rival_report: the tool wrote no report" >&2; exit 1; }
# The report without its leading empty line.
tail -n +2 "$work/DEBUG.txt" > "$here/rival_words.txt"
echo "rival report: assets-src/catalogue/rival_words.txt"
