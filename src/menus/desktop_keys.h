#pragma once

// The physical keyboard of a desktop player: letters press the keyboard's keys, Backspace
// takes a letter back, Return presses the next-word button, Escape closes the innermost open
// thing (the open modal of the modal queue: a promotion, the rating prompt, an alert; a panel
// of the social gateway, the language chooser, an overlay, a zoomed photo) or else goes back to
// the main menu. The open modal has Escape and Return first: Return presses its safe choice,
// Escape closes it; an alert or a full-screen modal takes every key. An open social panel takes
// every key too: its text box gets the typing, Escape closes it as its cancel button would. Every
// key goes through the same handler a touch would use.

#include <string>

#include "engine/node.h"
#include "engine/stage.h"

namespace kb {

struct Game;

// Routes one key event; true when it did something. A repeat of a held key does nothing,
// except for Backspace.
bool routeDesktopKey(Game& game, const KeyEvent& e);

// Installs the router as a key listener owned by `owner` (it goes when the owner is removed).
// Typed text that repeats a letter key of the same frame (the windowed runtime reports both)
// is not pressed twice.
void installDesktopKeys(Game& game, const NodeRef& owner);

}  // namespace kb
