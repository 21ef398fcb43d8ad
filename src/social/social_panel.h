#pragma once

// The modal panels of the social gateway (the device log-in's code, the post dialog): each
// sits on top of the game, under an alert, and takes every touch and key while it is open.

#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/stage.h"

namespace kb {

struct Game;

class SocialPanel : public Node {
  public:
    SocialPanel() : Node(Kind::Group) {}
    // What Escape (and a phone's back key) does: close the panel as its cancel button would.
    virtual void escape() = 0;
    // A key the panel uses itself (its text box's typing); false for the rest.
    virtual bool key(const KeyEvent&) { return false; }
    // Set once the panel is on its way out; it takes no more presses or keys.
    bool closing = false;
};

// A button of the panels: `image` at 66 × 31.5 centred on (x, y) inside `parent`, with the
// text `textKey` on it (app font 18, black at alpha 100/255, fitted to 60 points). It dips on
// a press and fires `onPress` once, when the touch ends on it; later touches do nothing.
// Children: "…image", "…caption".
NodePtr addPanelButton(Game& game, Node& parent, const std::string& name, const std::string& image,
                       const std::string& textKey, double x, double y,
                       std::function<void()> onPress);

// Puts `panel` above every layer of the game and below an alert that is showing.
void insertSocialPanel(Game& game, const std::shared_ptr<SocialPanel>& panel);

// The topmost panel that is open and not closing, or nullptr.
SocialPanel* openSocialPanel(Game& game);

// The keys while a panel is open: the topmost one takes what it uses, Escape closes it, and
// every other key that reaches this far is swallowed, as the panel is modal. False when no
// panel is open.
bool socialPanelKey(Game& game, const KeyEvent& e);

}  // namespace kb
