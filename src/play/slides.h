#pragma once

#include <functional>
#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

// The one horizontal slide between screens, 500 ms with a slight overshoot. "left": the
// previous screen leaves to the left (its centre ends at −sw) and the next comes in from the
// right (its origin from +sw to 0); "right": the opposite (centre to 2 × sw, origin from −sw).
// Under reduced motion both stay in place for the same 500 ms: the previous fades out, the
// next (at its origin) fades in. Either screen may be null. The previous screen is removed when its
// slide ends, then `onDone` runs (if given).
void animateSlides(Game& game, const NodePtr& previous, const NodePtr& next,
                   const std::string& direction, std::function<void()> onDone = {});

}  // namespace kb
