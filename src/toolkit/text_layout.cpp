#include "toolkit/text_layout.h"

#include <cmath>

#include "content/lang.h"
#include "core/game.h"

namespace kb {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool isBreak(char c) {
    return isSpace(c) || c == '-';
}

// Characters, not bytes: every byte that does not continue a sequence starts one, so invalid
// UTF-8 still counts one per stray byte.
std::size_t charCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A word together with the whitespace and hyphens after it; leading separators are skipped.
std::vector<std::string> tokens(const std::string& paragraph) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = paragraph.size();
    while (i < n && isBreak(paragraph[i])) ++i;
    while (i < n) {
        std::size_t j = i;
        while (j < n && !isBreak(paragraph[j])) ++j;
        while (j < n && isBreak(paragraph[j])) ++j;
        out.push_back(paragraph.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string systemFont(const Game& game) {
    return game.options.tables().appFont.empty() ? std::string("Boogaloo-Regular")
                                                 : game.options.tables().appFont;
}

// Shifts the children so the group's bounds are centred on its origin. The group is still
// unparented at its origin here, so its canvas bounds are its own.
void centreOnOrigin(Node& group) {
    if (group.numChildren() == 0) return;
    const Rect bounds = group.contentBounds();
    const double dx = bounds.x + bounds.w / 2, dy = bounds.y + bounds.h / 2;
    for (const auto& c : group.children()) c->x -= dx, c->y -= dy;
}

std::vector<std::string> layoutRows(Game& game, const std::string& text, const std::string& font,
                                    double size, double maxWidth) {
    Resources& res = game.res();
    return breakLines(text, maxWidth, [&res, &font, size](const std::string& line) {
        return res.measureText(line, font, size).x;
    });
}

}  // namespace

std::vector<std::string> breakLines(const std::string& text, double maxWidth,
                                    const LineMeasure& measure) {
    std::vector<std::string> rows;
    auto joinTokens = [](const std::vector<std::string>& tokens) {
        std::string s;
        for (const auto& t : tokens) s += t;
        return s;
    };
    auto width = [&measure](const std::string& line) { return measure ? measure(line) : 0; };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string paragraph = text.substr(start, end - start);
        start = end + 1;

        // The paragraph's rows, each as its tokens.
        std::vector<std::vector<std::string>> block;
        std::vector<std::string> current;
        std::string line;
        auto emit = [&block, &current, &line] {
            if (!line.empty()) block.push_back(current);
            current.clear();
            line.clear();
        };
        double capacity = 0;
        for (const std::string& token : tokens(paragraph)) {
            std::string candidate = line + token;
            const std::size_t count = charCount(candidate);
            if (static_cast<double>(count) < capacity) {
                line = std::move(candidate);
                current.push_back(token);
                continue;
            }
            const double w = width(candidate);
            if (w <= maxWidth) {
                line = std::move(candidate);
                current.push_back(token);
                if (w > 0 && count > 0)
                    capacity = std::floor(0.9 * maxWidth / (w / static_cast<double>(count)));
            } else {
                emit();
                line = token;
                current.push_back(token);
            }
        }
        emit();

        // A single short word alone on the last row reads as left over: words move down from
        // the row above for as long as the last row stays no wider than what remains above it,
        // so neither row grows past the width the row above already had.
        if (block.size() >= 2 && block.back().size() == 1 &&
            width(block.back().front()) < maxWidth / 3) {
            auto& above = block[block.size() - 2];
            auto& last = block.back();
            while (above.size() > 1) {
                const std::string moved = above.back() + joinTokens(last);
                const std::vector<std::string> rest(above.begin(), above.end() - 1);
                if (width(moved) > width(joinTokens(rest))) break;
                last.insert(last.begin(), above.back());
                above.pop_back();
            }
        }
        for (const auto& r : block) rows.push_back(joinTokens(r));
        if (end == text.size()) break;
    }
    return rows;
}

NodePtr autoWrappedText(Game& game, const std::string& text, const std::string& font, double size,
                        Color colour, std::optional<double> maxWidth, bool leftAlign,
                        std::optional<double> lineHeight) {
    if (text.empty()) return nullptr;
    const std::string face = font.empty() ? systemFont(game) : font;
    const double width = maxWidth.value_or(game.stage().canvasWidth());
    const double step = lineHeight.value_or(1.3 * size);
    // Only the colour's first three entries count.
    colour.a = 255;
    NodePtr group = newGroup();
    const auto rows = layoutRows(game, text, face, size, width);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto row =
            newText(game.res(), group.get(), "  " + rows[i] + "  ",
                    leftAlign ? 0 : game.device.sw / 2, step * static_cast<double>(i), face, size);
        row->anchorX = leftAlign ? 0 : 0.5;
        row->tint = colour;
        row->name = "row";
    }
    centreOnOrigin(*group);
    return group;
}

NodePtr wrappedBoxedText(Game& game, const std::string& text, const std::string& font, double size,
                         Color textColour, std::optional<double> maxWidth, bool leftAlign,
                         std::optional<double> lineHeight, Color boxColour) {
    if (text.empty()) return nullptr;
    const std::string face = font.empty() ? systemFont(game) : font;
    const double width = maxWidth.value_or(game.stage().canvasWidth());
    const double step = lineHeight.value_or(1.3 * size);
    NodePtr group = newGroup();
    const auto rows = layoutRows(game, text, face, size, width);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        NodePtr row = boxedText(game, rows[i], face, size, textColour, boxColour);
        row->name = "row";
        // A boxed row is centred on its box; a left-aligned one has the box start at x = 0.
        double boxWidth = 0;
        for (const auto& c : row->children())
            if (c->name == "box") boxWidth = c->width();
        row->x = leftAlign ? boxWidth / 2 : game.device.sw / 2;
        row->y = step * static_cast<double>(i);
        // Earlier rows stay above later ones where the boxes overlap.
        group->insert(0, row);
    }
    centreOnOrigin(*group);
    return group;
}

NodePtr boxedText(Game& game, const std::string& text, const std::string& font, double size,
                  Color textColour, Color boxColour, double padY, double shadowOffset,
                  std::optional<double> padX) {
    const std::string face = font.empty() ? systemFont(game) : font;
    NodePtr group = newGroup();
    const std::string shown = makeUppercase(text);
    auto label = newText(game.res(), nullptr, shown, 0, 0, face, size);
    const double w = label->width() + padX.value_or(padY);
    const double h = label->height() + padY;
    NodePtr shadow = newRect(group.get(), shadowOffset, shadowOffset, w, h);
    shadow->tint = Color::rgb(0, 0, 0, 50);
    shadow->name = "shadow";
    NodePtr box = newRect(group.get(), 0, 0, w, h);
    box->tint = boxColour;
    box->name = "box";
    label->tint = textColour;
    label->name = "text";
    label->anchorX = 0.5;
    group->insert(label);
    return group;
}

}  // namespace kb
