#pragma once

// The first screen under the top bar: play, connect (while not connected), hints menu and
// settings, stacked full-width buttons with the next puzzle's number on the play button, and
// the more-games carousel below them.

#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"

namespace kb {

struct Game;

// Where the buttons go: the centre of button i (from 1) is at firstOffset + spacing * i - 1.
struct MainMenuLayout {
    std::vector<std::string> buttons;
    double firstOffset = 0;
    double spacing = 0;
};

// The button list and layout constants for a connection state and screen shape.
MainMenuLayout mainMenuLayout(bool connected, bool isTall);

// Whether the player counts as connected to the social network (this run's session or the
// stored log-in flag).
bool isConnected(Game& game);

class MainMenu : public Node {
  public:
    explicit MainMenu(Game& game);
    // Set once play has been pressed: from then on the menu ignores all its buttons.
    bool buttonsPressed = false;
    bool loginInFlight = false;  // a social log-in asked for by the button is on its way
    // Runs the action of a button by name, as a release on it would.
    void press(const std::string& button);

  private:
    friend NodePtr createMainMenu(Game& game, bool keepMode);
    void build(bool keepMode);
    Game& game_;
};

// Takes the player to the next puzzle: closes an open overlay and presses the main menu's play
// button. Nothing more when a puzzle (or its category) shows already.
void goToNextPuzzle(Game& game);

// Builds the main menu (not yet inserted; the caller puts it into mg). Cancels every timer of
// the transition manager first; unless `keepMode`, switches the bar to the main-menu mode.
NodePtr createMainMenu(Game& game, bool keepMode);

}  // namespace kb
