#pragma once

// The device log-in's panel: while the social network waits for the player to confirm the
// log-in on another device, it shows the address to open and the code to enter there, with a
// cancel button. Cancel (or Escape) gives up the log-in, which then ends as failed; the panel
// goes when the log-in ends, whichever way.

#include <string>

#include "platform/social_network.h"
#include "social/social_panel.h"

namespace kb {

struct Game;

// Children by name: "devicecode.dim", "devicecode.title", "devicecode.step",
// "devicecode.address" (a tap opens it in the browser), "devicecode.code" (the code in a box),
// "devicecode.cancel".
class DeviceCodePanel : public SocialPanel {
  public:
    explicit DeviceCodePanel(Game& game) : game_(game) {}
    void escape() override { cancel(); }
    // Gives the log-in up: the social network ends it as failed (and hides this panel).
    void cancel();
    DeviceCodePrompt prompt;

  private:
    Game& game_;
};

// Shows the panel for `prompt`, replacing one that shows.
void showDeviceCodePanel(Game& game, const DeviceCodePrompt& prompt);
// Takes the panel away; nothing when none shows.
void hideDeviceCodePanel(Game& game);
// The panel showing, or nullptr.
DeviceCodePanel* shownDeviceCodePanel(Game& game);

}  // namespace kb
