#include "play/slides.h"

#include "core/game.h"
#include "toolkit/plates.h"

namespace kb {

void animateSlides(Game& game, const NodePtr& previous, const NodePtr& next,
                   const std::string& direction, std::function<void()> onDone) {
    constexpr double kSlideMs = 500;
    const double sw = game.device.sw;
    const bool right = direction == "right";
    // A message about the screen that leaves must not hang over the one that comes.
    endTransientMessages(game);
    if (previous) {
        // The previous screen travels by its centre: the middle of what it shows ends at
        // −sw ("left") or 2 × sw ("right"), so it leaves half again as fast as the next one
        // arrives. Groups have no anchor, so the centre is taken from the bounds; a screen
        // caught mid-slide carries on from where it is.
        previous->cancelTweens();
        double centre = sw / 2;
        const Rect b = previous->contentBounds();
        Point local;
        if (b.w > 0 && previous->canvasToLocal(b.x + b.w / 2, b.y + b.h / 2, local))
            centre = local.x * previous->xScale;
        Node* gone = previous.get();
        TweenParams out;
        out.time = kSlideMs;
        if (game.options.reducedMotion) {
            // The same 500 ms, as a fade where it stands.
            out.easing = Easing::Linear;
            out.to.alpha = 0.0;
        } else {
            out.easing = Easing::OutBack;
            out.to.x = (right ? 2 * sw : -sw) - centre;
        }
        out.onComplete = [gone, onDone] {
            gone->removeSelf();
            if (onDone) onDone();
        };
        previous->tween(out);
    }
    if (next) {
        next->cancelTweens();
        TweenParams in;
        in.time = kSlideMs;
        if (game.options.reducedMotion) {
            next->x = 0;
            next->alpha = 0;
            in.easing = Easing::Linear;
            in.to.alpha = 1.0;
        } else {
            next->x = right ? -sw : sw;
            in.easing = Easing::OutBack;
            in.to.x = 0.0;
        }
        next->tween(in);
    }
}

}  // namespace kb
