/*
 * Small visual helpers: a fade, a springy pop and a count badge. The animations are started on the
 * node itself and the calls return without waiting for them.
 */
#include "toolkit/effects.h"

#include "core/game.h"

namespace kb {

void animateAlpha(Game&, Node* object, double time, double to, double from) {
    if (!object) return;
    object->alpha = from;
    object->tween(TweenParams{time, 0, Easing::Linear, TweenProps{.alpha = to}, {}});
}

namespace {

// Every call starts again from scale 0.2, whatever scale the node had, and ends at exactly 1, so a
// node with another resting scale loses it.
void popNow(Node& n) {
    n.anchorX = 0.5, n.anchorY = 0.5;
    n.xScale = n.yScale = 0.2;
    n.tween(TweenParams{800, 0, Easing::OutElastic, TweenProps{.xScale = 1.0, .yScale = 1.0}, {}});
}

}  // namespace

void popEffect(Game&, Node* object, std::optional<double> delayMs) {
    if (!object || object->isRemoved()) return;
    // Only a missing delay pops at once; a delay of 0 still goes through the timer.
    if (!delayMs) {
        popNow(*object);
        return;
    }
    object->after(
        *delayMs, [object] { popNow(*object); }, Lifetime::view);
}

NodePtr createPingCirlce(Game& game, int count) {
    NodePtr group = newGroup();
    group->name = "pingcircle";
    if (NodePtr circle = newImageRect(game.res(), group.get(), "images/circle_ping.png", 22, 22))
        circle->name = "circle";
    auto label = newText(game.res(), group.get(), std::to_string(count), 0, 0,
                         game.options.tables().appFont, 16);
    label->name = "count";
    return group;
}

}  // namespace kb
