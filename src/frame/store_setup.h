#pragma once

#include <string>

namespace kb {

struct Game;

// Opens the player store in the documents directory (clearing it in a test build) and wires
// its hooks to the game: analytics and the received popup; the options read the stock from it.
void openPlayerStore(Game& game);
// Whether a named store flag is set (false while there is no store).
bool storeFlag(Game& game, const std::string& name);
// The start sound of a device launch.
void playStartSound(Game& game);

}  // namespace kb
