/*
 * Builds the answer row and its letter tiles, and does the arithmetic that fits a line of them on
 * the screen. Row creation makes one numbered position per character, then hands the finished row
 * to the placing step, which scales and centres it from the item count alone. Positions start
 * without letter tiles; a caller makes a tile separately and links the two through the fields of
 * both. Searches over the row read the positions' own flags, so whoever moves a tile must keep
 * those flags current.
 */
#include "play/answer_row.h"

#include <algorithm>
#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "play/feedback_mark.h"
#include "play/keyboard_letters.h"
#include "toolkit/scaling.h"

namespace kb {

namespace {
constexpr double kPitch = 36;
constexpr double kFirstX = 8;

NodePtr tileImage(Game& game, Node* parent, double size) {
    NodePtr img = newImageRect(game.res(), parent, "images/tile_white.png", size, size);
    // Without its picture the tile is still a readable square.
    if (!img) img = newRect(parent, 0, 0, size, size);
    return img;
}
}  // namespace

void LetterTile::lock() {
    locked = true;
    if (value == " ") {
        isVisible = false;
        return;
    }
    // Only the body turns orange; the green and red copies keep their own tints for feedback.
    if (auto b = body.lock()) b->tint = Color::rgb(255, 160, 20);
}

std::shared_ptr<LetterTile> createTile(Game& game, const std::string& value) {
    auto tile = std::make_shared<LetterTile>();
    tile->name = "lettertile";
    tile->value = value;
    NodePtr body = tileImage(game, tile.get(), kTileSize);
    body->name = "tilebody";
    tile->body = body;
    // The copies have the body's size and start at alpha 0, so feedback changes only their alpha
    // and the body's own tint, white or locked orange, survives underneath.
    NodePtr green = tileImage(game, tile.get(), kTileSize);
    green->tint = kRightTint;
    green->alpha = 0;
    green->name = "tilegreen";
    tile->green = green;
    NodePtr red = tileImage(game, tile.get(), kTileSize);
    red->tint = kWrongTint;
    red->alpha = 0;
    red->name = "tilered";
    tile->red = red;

    // 36 × 0.8 = 28.8, floored to 28.
    const auto size = std::floor(kPositionSize * 0.8);
    auto label = newText(game.res(), tile.get(), makeUppercase(value), 1, -2,
                         game.options.tables().tileFont, size, 0, TextAlign::Center);
    label->anchorX = 0.5, label->anchorY = 0.5;
    scaleToBox(label.get(), 32, 32);
    label->tint = Color::rgb(0, 0, 0);
    label->alpha = 0.85;
    label->name = "tilelabel";
    tile->label = label;
    if (value == " ") tile->isVisible = false;
    return tile;
}

AnswerPosition* AnswerRow::position(int number) const {
    // The range is checked while the number is still signed; 0 would otherwise turn into a huge
    // index after the subtraction.
    if (number < 1 || number > static_cast<int>(positions.size())) return nullptr;
    return positions[static_cast<size_t>(number - 1)].get();
}

AnswerPosition* AnswerRow::leftmostEmpty() const {
    // Only isEmpty counts here: a pre-filled position is also found until its flag is cleared.
    for (auto& p : positions)
        if (p->isEmpty) return p.get();
    return nullptr;
}

void placeRow(Node& row, size_t count, double centreX, double y, double maxWidth,
              double itemWidth) {
    // With no items, count - 1 would wrap round to a huge unsigned value, so only the place is set
    // and the scale stays as it was.
    if (count == 0) {
        row.x = centreX, row.y = y;
        return;
    }
    // What is drawn reaches from the first item's left edge to the last one's right edge.
    const double width = kPitch * static_cast<double>(count - 1) + itemWidth;
    // Ten positions are 36 × 9 + 36 = 360 wide, so a limit of 304 gives a scale of about 0.844.
    // Eight are 288 wide and keep scale 1.
    const double scale = width > maxWidth ? maxWidth / width : 1.0;
    const double middle = kFirstX + kPitch * static_cast<double>(count - 1) / 2;
    row.xScale = row.yScale = scale;
    // The middle is measured in the row's own unscaled coordinates, so it is scaled before it is
    // subtracted. For ten positions it is 8 + 162 = 170, and a centre of 160 puts x near 16.4; the
    // drawn row then runs from 8 to 312.
    row.x = centreX - middle * scale;
    row.y = y;
}

std::shared_ptr<AnswerRow> createAnswerRow(Game& game, const std::vector<std::string>& wordArray,
                                           double centreX, double y, double maxWidth) {
    auto row = std::make_shared<AnswerRow>();
    row->name = "answerrow";
    for (size_t i = 0; i < wordArray.size(); ++i) {
        auto pos = std::make_shared<AnswerPosition>();
        pos->name = "answerposition";
        pos->value = wordArray[i];
        pos->number = static_cast<int>(i) + 1;
        pos->x = kFirstX + kPitch * static_cast<double>(i);
        NodePtr empty = newImageRect(game.res(), pos.get(), "images/tile_empty.png", kPositionSize,
                                     kPositionSize);
        if (!empty) {
            empty = newRect(pos.get(), 0, 0, kPositionSize, kPositionSize);
            empty->tint = Color::rgb(255, 255, 255, 90);
        }
        empty->name = "emptytile";
        pos->emptyTile = empty;
        pos->isPrefilled = isPrefilledCharacter(pos->value);
        // The empty tile is hidden, not left out, so every position has one.
        if (pos->isPrefilled) empty->isVisible = false;
        row->insert(pos);
        row->positions.push_back(pos);
    }
    placeRow(*row, wordArray.size(), centreX, y, maxWidth);
    return row;
}

}  // namespace kb
