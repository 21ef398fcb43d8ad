#pragma once

// The line that says a social log-in is on its way: "Connecting to Facebook…" with a cancel
// button, on a plate near the bottom of the screen, from the frame of the tap until the log-in
// ends (or its device code shows, which says more). It does not block the screen: the rest of
// the game stays usable under it.

#include <functional>

#include "engine/node.h"

namespace kb {

struct Game;

// Shows the line (replacing one that shows); `onCancel` runs once when its cancel button is
// released. Children by name: "connecting.plate", "connecting.text", "connecting.cancel".
NodeRef showConnectingLine(Game& game, std::function<void()> onCancel);
// Takes the line away; nothing when none shows.
void hideConnectingLine(Game& game);
// Whether the line shows.
bool connectingLineShown(Game& game);

}  // namespace kb
