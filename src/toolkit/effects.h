#pragma once

#include <optional>

#include "engine/node.h"

namespace kb {

struct Game;

// Sets the object's alpha to `from` and fades it linearly to `to` over `time` ms. A null
// object is left alone.
void animateAlpha(Game& game, Node* object, double time = 200, double to = 1, double from = 0);

// After delayMs (a transition-manager timer; at once without a delay), if the object still
// exists: anchors it at its centre, sets scale 0.2 and grows it to 1 over 800 ms (elastic).
void popEffect(Game& game, Node* object, std::optional<double> delayMs = std::nullopt);

// The bonus-action count badge: "images/circle_ping.png" 22 × 22 with `count` on it in the app
// font at size 16. Unparented, never null.
NodePtr createPingCirlce(Game& game, int count = 1);

}  // namespace kb
