#pragma once

#include <string>

namespace kb {

struct Game;

// Runs the whole start-up sequence, from the background to the test-build label.
void startGame(Game& game);

// Builds the main group anew: removes the old one and the old top bar, creates the top bar
// and the main menu, and returns to the main menu. Safe to call again at any time.
void gameMain(Game& game);

// Replaces only the main menu (after a social log-in or log-out).
void reCreateMainMenu(Game& game);

// The application's system events: "applicationSuspend", "applicationResume", and anything
// else (which only clears the icon badge).
void onSystemEvent(Game& game, const std::string& type);

}  // namespace kb
