#pragma once

#include <memory>
#include <string>

namespace kb {

struct Game;
class Runtime;

// A game context on `rt` with empty texts and catalogue and the screen hooks filled in, ready
// for startGame (or for a test that builds one screen).
std::unique_ptr<Game> createGame(Runtime& rt);

// Runs the whole start-up sequence, from the background to the test-build label.
void startGame(Game& game);

// The application's system events: "applicationSuspend", "applicationResume", and anything
// else (which only clears the icon badge).
void onSystemEvent(Game& game, const std::string& type);

}  // namespace kb
