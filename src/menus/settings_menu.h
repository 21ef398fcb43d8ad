#pragma once

// The settings overlay: sound switch, language button, reduced-motion switch, restart of the
// current language's progress and (while connected) the log-out button. The bar's close button
// closes it.

#include <memory>

#include "engine/node.h"
#include "play/top_bar.h"

namespace kb {

struct Game;

class SettingsMenu : public Overlay {
  public:
    explicit SettingsMenu(Game& game);
    // Flips the sound switch: stores the new state under "sound", rebuilds image and label,
    // plays "pop_effect" (heard only when sound is now on).
    void toggleSound();
    // Flips the reduced-motion switch: stores it under "reducedMotion" and rebuilds its label.
    void toggleMotion();
    // Asks for confirmation with a native alert; the first button resets the progress.
    void askRestart();
    // Clears the stored log-in, logs out, rebuilds the main menu and hides the button.
    void logOut();

  private:
    friend void createSettingsMenu(Game& game, bool reopened);
    void build();
    void buildSoundSwitch();
    void buildLanguageGroup();
    void buildMotionSwitch();
    void afterLanguageChange();
    void restart();
    Game& game_;
    NodeRef soundGroup_, soundImage_, soundLabel_, languageGroup_, logoutButton_, motionGroup_;
    double motionY_ = 375;
};

// Opens the settings menu unless another overlay is open. With `reopened` it is shown at once
// instead of fading in (after it rebuilt itself for a language change or a restart).
void createSettingsMenu(Game& game, bool reopened);

}  // namespace kb
