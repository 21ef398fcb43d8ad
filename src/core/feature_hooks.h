#pragma once

// Features of higher layers that screens of lower layers start (the top bar opens the hints
// menu, the main menu asks the carousel for its rows). The layer that owns a feature fills its
// hook in when it loads; the seams in core/seams.h call the hook, and an empty hook only leaves
// a debug line, so a build without the feature still runs.

#include <functional>
#include <optional>
#include <string>

#include "core/online_bonus.h"
#include "engine/node.h"

namespace kb {

struct Game;

struct FeatureHooks {
    // The hints menu; `source` names the button that asked.
    std::function<void(Game&, const std::string& source)> showCoinsAlert;
    // The friends' scores screen; `source` names the screen that asked.
    std::function<void(Game&, const std::string& source)> getUsersFriendsList;
    // Engagement checks of the server-driven features.
    std::function<void(Game&)> displayPromo;
    std::function<void(Game&)> showPromoAlert;
    std::function<void(Game&, int every)> offerRating;
    // Takes the player to the store's rating page; `source` names the caller ("hintmenu",
    // a push payload).
    std::function<void(Game&, const std::string& source)> rateTheApp;
    std::function<void(Game&)> checkOnlineBonusCoins;
    // The online bonus configuration's count of open bonus actions (a number or a short text).
    std::function<std::optional<std::string>(Game&)> bonusActionsAvailable;
    // Clears that count (a bonus action has just paid), so no badge shows until the next
    // accepted document sets it again.
    std::function<void(Game&)> clearBonusActionsAvailable;
    // The online bonus configuration in force, decoded for the hints menu; nothing (or an
    // empty hook) while no document is in force.
    std::function<std::optional<OnlineBonus>(Game&)> onlineBonus;
    // The more-games carousel container for the main menu.
    std::function<NodePtr(Game&)> createCarousel;
    // After a long suspension the carousel checks its document again.
    std::function<void(Game&)> refreshCarousel;
};

}  // namespace kb
