#pragma once

// The answer row of the question screen: one position per character of the answer, and the
// letter tiles that sit on them. The tile builder is shared with the win panel.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"

namespace kb {

struct Game;
class LetterTile;

// Canvas layout of the row and its tiles.
inline constexpr double kPositionSize = 36;
inline constexpr double kTileSize = 41;      // floor(36 × 1.15)
inline constexpr double kRowMaxWidth = 304;  // floor(0.95 × 320)
inline constexpr double kRowY = 414;

// One answer position. Owned by its row.
class AnswerPosition : public Node {
  public:
    AnswerPosition() : Node(Kind::Group) {}
    std::string value;  // the expected character
    int number = 0;     // index from 1
    bool isEmpty = true;
    bool isPrefilled = false;  // space or punctuation
    std::weak_ptr<LetterTile> childTile;
    std::string tileValue;         // character of the tile last put here
    bool isUsedBySpecial = false;  // targeted by a reveal
    NodeRef emptyTile;
};

// A letter tile on a position (or, in the win panel, on its own). Owned by its position.
class LetterTile : public Node {
  public:
    LetterTile() : Node(Kind::Group) {}
    std::string value;
    NodeRef originalTile;  // the key it came from; for a pre-filled position, the position
    std::weak_ptr<AnswerPosition> parentTile;
    bool locked = false;
    NodeRef body, green, red, label;
    // Removes the tile from its position; with `restore` the supplying key comes back.
    // Set by the question screen; empty on win-panel tiles.
    std::function<void(bool restore)> tileSelfRemover;
    // Tints the tile orange (a locked letter) or, for a space, hides it.
    void lock();
};

// The tile builder: a white tile of 41 points with the upper-cased character, and the green
// and red feedback copies, transparent until a wave lights them. A space gives an invisible
// tile. Never fails: a missing image leaves a plain square in its place.
std::shared_ptr<LetterTile> createTile(Game& game, const std::string& value);

// The row group: positions at x = 8 + 36 × (i − 1), shrunk uniformly to 304 points when wider.
class AnswerRow : public Node {
  public:
    AnswerRow() : Node(Kind::Group) {}
    std::vector<std::shared_ptr<AnswerPosition>> positions;  // in order, from 1
    // The 1-based position, or nullptr when out of range.
    AnswerPosition* position(int number) const;
    // The leftmost empty position, or nullptr when the row is full.
    AnswerPosition* leftmostEmpty() const;
    // Where the row rests while a wrong answer's shake moves it (set by the first shake).
    std::optional<double> restX;
};

// Builds the positions for `wordArray` (pre-filled positions have an invisible empty tile) and
// places the row centred at (centreX, y), shrunk to `maxWidth` when wider.
std::shared_ptr<AnswerRow> createAnswerRow(Game& game, const std::vector<std::string>& wordArray,
                                           double centreX = 160, double y = kRowY,
                                           double maxWidth = kRowMaxWidth);

// Places a row of `count` items laid out from x = 8 at a 36-point pitch, each drawn
// `itemWidth` wide about its place (the positions: 36; letter tiles: 41): scales it uniformly
// so the drawn row fits `maxWidth` and centres it at (centreX, y). Shared with the win panel's
// word.
void placeRow(Node& row, size_t count, double centreX, double y, double maxWidth,
              double itemWidth = kPositionSize);

}  // namespace kb
