#pragma once

#include <ostream>

#include "engine/node.h"

namespace kb {

// Writes the display list as indented text, one object a line: kind, name, image file or
// text, canvas bounds x y w h, effective alpha, visibility and whether it takes touches.
void dumpTree(const Node& root, std::ostream& out);

}  // namespace kb
