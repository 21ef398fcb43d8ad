#pragma once

#include <optional>

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;

// The object's bounds in its own coordinates, before its own transform: the content box for
// shapes, texts and images, the union of the children's boxes for groups (empty when none).
Rect ownBounds(const Node& object);

// The object's displayed size in its parent's coordinates (own bounds times its scale). Groups
// count too, unlike Node::width(), which only knows content sizes.
Point displayedSize(const Node& object);
// Scales the object (group or not) so its displayed width / height becomes `w` / `h`; an object
// without extent is left alone.
void setDisplayedWidth(Node& object, double w);
void setDisplayedHeight(Node& object, double h);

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
