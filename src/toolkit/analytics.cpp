#include "toolkit/analytics.h"

#include "core/game.h"
#include "platform/system_services.h"

namespace kb {

bool trackEvent(Game& game, const std::string& action, const std::string& category) {
    if (action.empty()) return false;
    const std::string name = category + "_" + action;
    if (game.services.analytics) game.services.analytics->logEvent(name);
    // The debug log gets the name as the event log does, so a server's text in it cannot
    // forge a line there either.
    game.print("event: " + escapeEventName(name));
    return true;
}

}  // namespace kb
