#pragma once

#include <optional>

#include "engine/node.h"

namespace kb {

struct Game;

// Reads the reduced-motion switch from the settings file key "reducedMotion" into
// options.reducedMotion: a stored true or false decides; anything else (or no value) leaves the
// system's wish (DeviceInfo::prefersReducedMotion, off on a desktop). Run once at start-up.
void loadReducedMotion(Game& game);

// Sets options.reducedMotion and stores it under "reducedMotion".
void setReducedMotion(Game& game, bool on);

// The stand-in for a pop or a growth under reduced motion: the object keeps its size and
// brightens from a third of its alpha to its alpha over `time` ms after `delay` ms, so whatever
// waits for the pop waits just as long. A null object is left alone.
void highlightInPlace(Node* object, double time, double delay = 0);

// Sets the object's alpha to `from` and fades it linearly to `to` over `time` ms. A null
// object is left alone.
void animateAlpha(Game& game, Node* object, double time = 200, double to = 1, double from = 0);

// After delayMs (a transition-manager timer; at once without a delay), if the object still
// exists: anchors it at its centre, sets scale 0.2 and grows it to 1 over 800 ms (elastic).
// Under reduced motion it is highlighted in place for the same 800 ms instead.
void popEffect(Game& game, Node* object, std::optional<double> delayMs = std::nullopt);

// The bonus-action count badge: "images/circle_ping.png" 22 × 22 with `count` on it in the app
// font at size 16. Unparented, never null.
NodePtr createPingCirlce(Game& game, int count = 1);

}  // namespace kb
