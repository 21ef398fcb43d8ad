#pragma once

#include <cstdint>
#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

// The received popup for a grant: `type` "coins", "bomb" or "reveal" (empty means "reveal"),
// `amount` shown when above 0. Created on top of the stage; it fades in, and 2000 ms after it
// was made fades out and removes itself. Returns a weak handle.
NodeRef showPurchasePopup(Game& game, const std::string& type, std::int64_t amount = 0);

}  // namespace kb
