/*
 * Joins category and action into one event name, hands it to the analytics service if present, and
 * prints it.
 */
#include "toolkit/analytics.h"

#include "core/game.h"

namespace kb {

bool trackEvent(Game& game, const std::string& action, const std::string& category) {
    if (action.empty()) return false;
    const std::string name = category + "_" + action;
    if (game.services.analytics) game.services.analytics->logEvent(name);
    game.print("event: " + name);
    return true;
}

}  // namespace kb
