#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

// What a frame draws, reduced to the values the renderer reads from a display tree and walked
// the way the renderer walks it: one record for each object that can put pixels on the canvas
// (hidden and fully transparent subtrees have none), with its place in the canvas, effective
// alpha, clip, box, colours and texture. Two equal captures of the same texture generation
// draw the same pixels, so a frame whose capture equals the last presented one need not be
// drawn, and one that differs need only be drawn again where its records differ.
class DrawState {
  public:
    // Replaces the capture with `root` as it would be drawn now; `textureGeneration` changes
    // whenever a texture gets new pixels under an id it already had.
    void capture(const Node& root, uint64_t textureGeneration);
    bool operator==(const DrawState& other) const {
        return generation_ == other.generation_ && words_ == other.words_;
    }

    // The canvas area, in points, outside which this capture draws the same pixels as
    // `before`: the bounds of every object added, removed or changed (in both its old and its
    // new place). Nullopt when the whole canvas may differ: other texture pixels, or objects
    // that changed their drawing order. An empty rectangle when nothing differs.
    std::optional<Rect> changedArea(const DrawState& before) const;
    // The same areas one by one, in no particular order: for each object added or removed its
    // bounds, for each changed its old and its new bounds. Nullopt as for changedArea().
    std::optional<std::vector<Rect>> changedAreas(const DrawState& before) const;

  private:
    struct Record {
        const Node* node;
        size_t begin, end;  // its words
        Rect bounds;        // where it may draw, in canvas points
    };
    void add(const Node& n, const Affine& parent, double parentAlpha,
             const std::optional<Rect>& clip);
    void addNumber(double v);
    bool sameWords(const Record& a, const DrawState& other, const Record& b) const;
    uint64_t generation_ = 0;
    std::vector<uint64_t> words_;
    std::vector<Record> records_;
};

// Where a drawn object `n` under the canvas transform `t` may put pixels, in canvas points,
// before any clip: its box, and for shapes their stroke, which straddles the edge. The present
// compares these and the renderer skips objects outside the area it draws, so both read it here.
Rect drawnBounds(const Node& n, const Affine& t);

}  // namespace kb
