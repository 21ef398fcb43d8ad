#include "toolkit/effects.h"

#include "frame/game.h"

namespace kb {

void animateAlpha(Game&, Node* object, double, double to, double) {
    if (object) object->alpha = to;
}

void popEffect(Game&, Node*, std::optional<double>) {}

NodePtr createPingCirlce(Game&, int) {
    return newGroup();
}

}  // namespace kb
