#pragma once

#include <string>
#include <vector>

namespace kb {

struct Game;

// Runs a content tool of the test flavour by name with its arguments (from --tool) and
// returns the exit status: 0 when it ran, 2 for an unknown tool or bad arguments (checkRemote
// answers 1 when the document holds anything the game would ignore or refuse).
int runContentTool(Game& game, const std::vector<std::string>& args);

}  // namespace kb
