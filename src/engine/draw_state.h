#pragma once

#include <cstdint>
#include <vector>

#include "engine/node.h"

namespace kb {

// What a frame draws, reduced to the values the renderer reads from a display tree, walked
// the way the renderer walks it: a hidden or fully transparent object counts only as hidden,
// a group adds its clip and its children in drawing order, a picture or text its texture id.
// Two equal captures of the same texture generation draw the same pixels, so a frame whose
// capture equals the last presented one need not be drawn.
class DrawState {
  public:
    // Replaces the capture with `root` as it would be drawn now; `textureGeneration` changes
    // whenever a texture gets new pixels under an id it already had.
    void capture(const Node& root, uint64_t textureGeneration);
    bool operator==(const DrawState& other) const = default;

  private:
    void add(const Node& n);
    void addNumber(double v);
    std::vector<uint64_t> words_;
};

}  // namespace kb
