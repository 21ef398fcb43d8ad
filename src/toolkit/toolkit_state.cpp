/*
 * Keeps the sound bank in the game, so later calls share it.
 */
#include "toolkit/toolkit_state.h"

#include "core/game.h"

namespace kb {

SoundBank& soundBank(Game& game) {
    if (!game.sounds) game.sounds = std::make_shared<SoundBank>(game.rt.audio());
    return *game.sounds;
}

}  // namespace kb
