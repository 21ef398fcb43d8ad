#pragma once

// The online bonus configuration: the maker's document that changes the hints menu's bonus
// actions (which, in which order, how many reveals, colour, label, link) and, when a new one is
// accepted, opens chosen actions again and sets the count badge of the question screen's "free"
// button. It runs the cache variant of the remote configuration cycle.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/online_bonus.h"
#include "promo/remote_json.h"

namespace kb {

struct Game;

// One bonus document, decoded once for every reader. Fields of the wrong type count as absent;
// list entries that are not texts, reward amounts that are not whole numbers from 1 to 1000
// and colours that are not three numbers are left out (colours clamped to 0–255).
struct OnlineBonusDocument {
    OnlineBonus bonus;  // what the hints menu reads
    std::vector<std::string> resetBonusActions;
    std::optional<std::string> iconInfo;  // a number is shown in its decimal form
    bool dontUpdateIconInfo = false;      // only the boolean true
};

// Decodes `document` (a JSON object; anything else gives an empty result). With a report, every
// field the game would ignore or refuse is listed in it.
OnlineBonusDocument decodeOnlineBonus(const nlohmann::json& document,
                                      FieldReport* report = nullptr);

// Loads the feature: fills Game::features.checkOnlineBonusCoins (one check of the cycle),
// bonusActionsAvailable, clearBonusActionsAvailable and onlineBonus. Until a document is in
// force the hints menu uses the local tables and no badge is shown.
void loadOnlineBonus(Game& game);

}  // namespace kb
