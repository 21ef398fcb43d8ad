#pragma once

#include <optional>

#include "engine/node.h"

namespace kb {

struct Game;

// Squeezes each dimension on its own: height down to maxHeight, width down to maxWidth (no
// aspect kept). A limit not given is not applied; a null object is left alone.
void scaleToBox(Node* object, std::optional<double> maxWidth,
                std::optional<double> maxHeight = std::nullopt);

// Shrinks the object uniformly so it is at most maxWidth wide; narrower objects and a null
// object are left alone.
void scaleToUniformBox(Node* object, double maxWidth);

// Centres the object on half the screen width unless alignX is false, and on half the screen
// height unless alignY is false. A null object is left alone.
void alignObj(Game& game, Node* object, bool alignX = true, bool alignY = true);

}  // namespace kb
