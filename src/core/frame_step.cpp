#include "core/frame_step.h"

#include "core/game.h"

namespace kb {

bool step(Game& game, double dtMs) {
    if (!game.rt.pumpEvents()) return false;
    // Network answers arrive between input and the clock, like any other event.
    if (game.services.http) game.services.http->poll();
    game.rt.advance(dtMs);
    if (game.services.alerts) game.services.alerts->deliver();
    // The first frame is on screen: now decode what the launch image covered.
    if (game.rt.present()) game.res().decodeDeferred();
    return true;
}

}  // namespace kb
