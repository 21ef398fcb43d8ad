#pragma once

// The game's alerts drawn in the game itself, so frames keep running while one is open: a
// modal panel above every layer with the title, the message and the buttons in the plain look
// of a system dialog. The alert's safe button (the one that changes nothing) is the default
// one, drawn blue, and Return presses it; Escape dismisses the alert, which is what its cancel
// means.

#include <memory>

#include "engine/node.h"
#include "engine/stage.h"
#include "platform/alerts.h"

namespace kb {

struct Game;

// The panel of the alert shown. Touches never pass it: a dimming plate over the whole canvas
// takes them. Children by name: "alertpanel.title", "alertpanel.message", and one
// "alertpanel.button<N>" (N from 1) per button, each with its "…caption".
class AlertPanel : public Node {
  public:
    AlertPanel() : Node(Kind::Group) {}
    int buttonCount = 0;
    int defaultButton = 0;  // the safe button, 0 without buttons
    // Set by the first press; a panel waiting to be taken away takes no second answer.
    bool answered = false;
};

// The presenter of the windowed alerts: shows `alert` in a new panel on top of the stage
// (replacing the one showing), or takes the panel away for nullptr. The panel stays on top:
// layers made while it is open go under it. Presses answer through game.services.alerts.
// False when there is nothing to draw on.
bool presentAlert(Game& game, const AlertRequest* alert);

// The panel showing, or nullptr.
AlertPanel* shownAlertPanel(Game& game);

// Presses button `index` of the panel showing (0 dismisses); false when no panel is showing,
// it was answered already or it has no such button.
bool pressAlertButton(Game& game, int index);

// The keys of an open panel: Return presses the default (safe) button (or dismisses an alert
// without buttons), Escape dismisses. Every other key, and a held key's repeats, are swallowed, as
// the panel is modal. False when no panel is showing.
bool alertPanelKey(Game& game, const KeyEvent& e);

}  // namespace kb
