#pragma once
// The main group: the top bar above everything and the main menu or category view under it.

namespace kb {

struct Game;

// Builds the main group anew: removes the old one and the old top bar, creates the top bar
// and the main menu, and returns to the main menu. Safe to call again at any time.
void gameMain(Game& game);

// Replaces only the main menu (after a social log-in or log-out).
void reCreateMainMenu(Game& game);

}  // namespace kb
