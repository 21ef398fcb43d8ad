#pragma once

#include <memory>

#include "core/game.h"
#include "engine/runtime.h"

namespace kb {

// The browser's driver around the frame step: hands the game to the browser's animation
// frames (one step each) and returns at once, so the page keeps answering; the game lives
// until the player's window closes. Also lets the page read the display list and the stored
// progress (kellaby_inspect), for the browser test. Only in the browser build.
void runInBrowser(std::unique_ptr<Runtime> rt, std::unique_ptr<Game> game);

}  // namespace kb
