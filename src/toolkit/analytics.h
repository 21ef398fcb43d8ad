#pragma once

#include <string>

namespace kb {

struct Game;

// Sends the event category + "_" + action to the analytics service (and, in a development
// build, to the debug log). Returns false and sends nothing when the action is empty.
bool trackEvent(Game& game, const std::string& action, const std::string& category);

}  // namespace kb
