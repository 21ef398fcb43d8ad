#pragma once

#include "toolkit/sound.h"

namespace kb {

struct Game;

// The game's loaded sound effects, created on first use. Never null while the game exists.
SoundBank& soundBank(Game& game);

}  // namespace kb
