/*
 * Visual effects for stage nodes, with options.reducedMotion choosing between a growing pop and a
 * plain brightening. The switch takes the system's wish first and then a stored setting, so it has
 * to be loaded before the first pop reads it. Every pop, immediate or delayed, ends in popNow,
 * which reads the switch; the alpha fade and the count badge ignore it.
 */
#include "toolkit/effects.h"

#include "core/game.h"
#include "storage/property_bag.h"

namespace kb {

void loadReducedMotion(Game& game) {
    // Until the player sets it, the system's wish decides (the browser's preference).
    game.options.reducedMotion = game.deviceInfo.prefersReducedMotion;
    if (!game.propertyBag) return;
    const auto stored = game.propertyBag->getProperty("reducedMotion");
    // A stored false is a value too, so presence is tested apart from the boolean itself.
    if (stored && stored->boolean()) game.options.reducedMotion = *stored->boolean();
}

void setReducedMotion(Game& game, bool on) {
    game.options.reducedMotion = on;
    if (game.propertyBag) game.propertyBag->setProperty("reducedMotion", on);
}

void highlightInPlace(Node* object, double time, double delay) {
    if (!object) return;
    // The alpha at the call is the target: 0.9 drops to 0.3 at once, even with a delay, then
    // climbs back to 0.9.
    const double full = object->alpha;
    object->alpha = full / 3;
    object->tween(TweenParams{time, delay, Easing::OutQuad, TweenProps{.alpha = full}, {}});
}

void animateAlpha(Game&, Node* object, double time, double to, double from) {
    if (!object) return;
    object->alpha = from;
    object->tween(TweenParams{time, 0, Easing::Linear, TweenProps{.alpha = to}, {}});
}

namespace {

void popNow(Game& game, Node& n) {
    if (game.options.reducedMotion) {
        highlightInPlace(&n, 800);
        return;
    }
    n.anchorX = 0.5, n.anchorY = 0.5;
    n.xScale = n.yScale = 0.2;
    n.tween(TweenParams{800, 0, Easing::OutElastic, TweenProps{.xScale = 1.0, .yScale = 1.0}, {}});
}

}  // namespace

void popEffect(Game& game, Node* object, std::optional<double> delayMs) {
    if (!object || object->isRemoved()) return;
    if (!delayMs) {
        popNow(game, *object);
        return;
    }
    // The switch is read when the timer fires, so a change during the delay still counts.
    object->after(
        *delayMs, [&game, object] { popNow(game, *object); }, Lifetime::view);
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
