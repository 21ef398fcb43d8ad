#pragma once

#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

struct CompletedOptions {
    std::string category;
    NodeRef parentG;  // the category view
};

// The category-completed panel with its reset and more-games buttons. Plays its sound, sends
// its events and marks the category completed in the player store. Returns the panel, not
// yet inserted (the category view inserts it).
NodePtr newCompletedGroup(Game& game, const CompletedOptions& opt);

}  // namespace kb
