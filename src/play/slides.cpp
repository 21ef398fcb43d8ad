#include "play/slides.h"

#include "frame/game.h"

namespace kb {

void animateSlides(Game& game, const NodePtr& previous, const NodePtr& next,
                   const std::string& direction, std::function<void()> onDone) {
    constexpr double kSlideMs = 500;
    const double sw = game.device.sw;
    const bool right = direction == "right";
    Scheduler& s = game.timer();
    if (previous) {
        // Groups have no anchor: their origin is already their reference point, so "centred"
        // means the origin stays where the screen is drawn from.
        s.cancelTweensOf(previous.get());
        NodeRef ref = previous;
        TweenParams out;
        out.time = kSlideMs;
        out.easing = Easing::OutBack;
        out.to.x = right ? 2 * sw : -sw;
        out.onComplete = [ref, onDone] {
            if (auto gone = ref.lock()) gone->removeSelf();
            if (onDone) onDone();
        };
        s.to(previous, out);
    }
    if (next) {
        s.cancelTweensOf(next.get());
        next->x = right ? -sw : sw;
        TweenParams in;
        in.time = kSlideMs;
        in.easing = Easing::OutBack;
        in.to.x = 0.0;
        s.to(next, in);
    }
}

}  // namespace kb
