#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;

// Measures the rendered width of one candidate line, in points.
using LineMeasure = std::function<double(const std::string& line)>;

// Breaks `text` into rows no wider than `maxWidth` where the words allow. Paragraphs split at
// line feeds (empty ones give nothing); a token is a word plus the whitespace and hyphens after
// it, so a hyphen stays on the row above. Only candidates whose character count reaches the
// running capacity estimate are measured. A word wider than `maxWidth` stands alone on a row,
// overflowing. When a paragraph's last row would hold a single word narrower than a third of
// `maxWidth`, words move down from the row above while the last row stays no wider than what
// is left above it (a few extra measurements). Never returns an empty row.
std::vector<std::string> breakLines(const std::string& text, double maxWidth,
                                    const LineMeasure& measure);

// The text's rows as text objects spaced `lineHeight` apart (default 1.3 × size), each line
// shown with two spaces at both ends in `colour`; rows centred on half the screen width, or
// starting at x = 0 with `leftAlign`. The group's origin is its centre. Empty font: the app
// font; no maxWidth: the stage width. Nullptr for an empty text (the caller inserts nothing).
NodePtr autoWrappedText(Game& game, const std::string& text, const std::string& font = "",
                        double size = 12, Color colour = Color::rgb(255, 255, 255),
                        std::optional<double> maxWidth = std::nullopt, bool leftAlign = false,
                        std::optional<double> lineHeight = std::nullopt);

// As autoWrappedText, but each row is a boxedText (upper-cased `textColour` on `boxColour`);
// earlier rows draw above later ones. Nullptr for an empty text.
NodePtr wrappedBoxedText(Game& game, const std::string& text, const std::string& font = "",
                         double size = 12, Color textColour = Color::rgb(255, 255, 255),
                         std::optional<double> maxWidth = std::nullopt, bool leftAlign = false,
                         std::optional<double> lineHeight = std::nullopt,
                         Color boxColour = Color::rgb(0, 0, 0));

// A group centred on its origin: the upper-cased text on a box of the text's size plus padX by
// padY, over a black shadow box (alpha 50/255) offset `shadowOffset` right and down. Empty
// font: options.tables().appFont; no padX: padY. Children, bottom to top: "shadow", "box", "text".
NodePtr boxedText(Game& game, const std::string& text, const std::string& font = "",
                  double size = 12, Color textColour = Color::rgb(255, 255, 255),
                  Color boxColour = Color::rgb(0, 0, 0), double padY = 10, double shadowOffset = 2,
                  std::optional<double> padX = std::nullopt);

}  // namespace kb
