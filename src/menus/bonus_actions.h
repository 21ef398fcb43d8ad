#pragma once

// The bonus actions of the hints menu: what each offered action shows (amount, colour, label),
// what it does when pressed and how its reward is paid. Each action pays once; its "done" flag
// lives in the player store as "bonus_<action>".

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/online_bonus.h"
#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;
class VideoRequest;

// A bonus button of the hints menu. Deactivated once its reward is granted: dimmed, and in a
// release build it ignores further touches.
class BonusButton : public Node {
  public:
    BonusButton() : Node(Kind::Group) {}
    std::string action;
    double restY = 0;
    bool deactivated = false;
    bool ignoresTouches = false;  // deactivated in a release build
    // Dims the button (alpha 0.4) and, in a release build, makes it ignore touches.
    void deactivate(bool releaseBuild);
};

// The bonus actions of one game. Made by loadHintsMenu and kept alive by the menu's hook; its
// timers and listeners hold it weakly.
class BonusActions : public std::enable_shared_from_this<BonusActions> {
  public:
    explicit BonusActions(Game& game);
    ~BonusActions();

    // The online configuration in force (nothing while none is).
    std::optional<OnlineBonus> online() const;
    // The effective list without the names the player store has no "bonus_" flag for (each
    // left out with a debug line): such an action could never be marked done.
    std::vector<std::string> offeredActions() const;
    // Whether "bonus_<action>" is set.
    bool done(const std::string& action) const;
    // Whether every action of the local list options.bonusActions is done.
    bool allLocalDone() const;
    // Reveals shown on the button and granted: the online value, else the local one, else 1.
    int amount(const std::string& action) const;
    // The button tint: the online colour, else the local one; nothing leaves it white.
    std::optional<Color> color(const std::string& action) const;
    // The label: online text (current language, then English), else "bonus_hint_headline_" +
    // action; "XTITLEX" filled for "twitter", "XAMOUNTX" for "fbinvite".
    std::string label(const std::string& action) const;
    // Whether `action` is started and has not yet answered (a second press then does nothing).
    bool inFlight(const std::string& action) const { return inFlight_.count(action) > 0; }

    // Performs a bonus action (empty: "facebook"); `button` is dimmed when it pays.
    void getBonusHints(std::string action, const std::string& source, NodeRef button);
    // Pays the reward of `action`: badge cleared, events, flag, and after 1000 ms the sound and
    // the reveals. Nothing when the flag is already set in a release build.
    void grant(const std::string& action, NodeRef button);

    // The running video request, if any.
    VideoRequest* videoRequest() const { return video_.get(); }

  private:
    // Whether `action` opens a link of the online document that the scheme filter refused.
    bool linkRefused(const std::string& action) const;
    void openLink(const std::string& action);
    void openAppLinkOrWeb(const std::string& appLink, const std::string& webLink);
    std::function<void()> grantLater(const std::string& action, NodeRef button);

    Game& game_;
    std::set<std::string> inFlight_;
    std::shared_ptr<VideoRequest> video_;
};

}  // namespace kb
