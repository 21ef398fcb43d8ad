/*
 * Builds the menu button, the boxed button and the plain bar with a dark lower edge, and turns
 * touches into press feedback and callbacks. The two kinds of button react differently: the menu
 * button shifts only its front group sideways and shows a strip, while the boxed button drops as a
 * whole through touchPop. In both, the resting position is recorded at the first accepted touch
 * and later positions are computed from it, so repeated presses cannot add up to a drift.
 * Callbacks run after the look is restored, since they may remove the button.
 */
#include "toolkit/buttons.h"

#include <algorithm>
#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "engine/scroll_view.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

// Also the width of the pressed strip and the gap kept between caption and arrow, so the three
// change together.
constexpr double kPressShift = 8;
constexpr double kCaptionX = -90;  // the caption's left edge, from the bar's centre
constexpr double kArrowSize = 32;
constexpr double kHandOverDistance = 16;

ScrollView* enclosingScrollView(Node* n) {
    // The search starts at the parent and the nearest scroll view wins, so in nested lists the
    // innermost one takes the drag.
    for (Node* p = n ? n->parent() : nullptr; p; p = p->parent())
        if (auto* v = dynamic_cast<ScrollView*>(p)) return v;
    return nullptr;
}

// Parts are found by child name, so renaming "front" or "pressedStrip" in createNiceBtn would
// silently end the feedback.
void setPressedLook(NiceButton& b, bool pressed, double restX) {
    for (const auto& c : b.children()) {
        if (c->name == "front") c->x = restX + (pressed ? kPressShift : 0);
        if (c->name == "pressedStrip") c->isVisible = pressed;
    }
}

bool niceButtonTouch(Game& game, const TouchEvent& e, std::optional<double>& restX) {
    auto* b = static_cast<NiceButton*>(e.target);
    if (!b) return true;
    // A disabled button leaves before the rest position is recorded; the first touch it accepts
    // records it.
    if (!b->canClick) return true;
    Node* front = nullptr;
    for (const auto& c : b->children())
        if (c->name == "front") front = c.get();
    // Read once, so the front group must be in its final place before the first touch.
    if (!restX) restX = front ? front->x : 0.0;
    switch (e.phase) {
        case TouchPhase::Began:
            setPressedLook(*b, true, *restX);
            break;
        case TouchPhase::Ended: {
            setPressedLook(*b, false, *restX);
            playButtonSound(game);
            // Copy: the function may remove the button and with it this listener's target.
            auto fn = b->func;
            // Nothing may use `b` after this call, because the node may be gone by then.
            if (fn) fn();
            break;
        }
        case TouchPhase::Moved:
            // The first movement, however small, drops the pressed look; the hand-over needs more
            // than 16 points on one axis.
            setPressedLook(*b, false, *restX);
            // A drag that starts on a button inside a scrolling list scrolls the list.
            if (std::fabs(e.y - e.yStart) > kHandOverDistance ||
                std::fabs(e.x - e.xStart) > kHandOverDistance) {
                if (ScrollView* v = enclosingScrollView(b)) game.stage().setFocus(v, e.id);
            }
            break;
        case TouchPhase::Cancelled:
            setPressedLook(*b, false, *restX);
            break;
    }
    return true;
}

}  // namespace

std::shared_ptr<NiceButton> createNiceBtn(Game& game, const NiceBtnOptions& opt) {
    auto b = std::make_shared<NiceButton>();
    b->name = "nicebtn";
    const double w = opt.w.value_or(game.device.sw);
    const double h = opt.h;
    b->buttonHeight = h;
    b->type = opt.type;
    b->fillColor = opt.fillColor;
    b->func = opt.func;

    ShadowBarOptions barOpt;
    barOpt.w = w;
    barOpt.h = h;
    barOpt.fillColor = opt.fillColor;
    NodePtr bar = createShadowBar(game, barOpt);
    bar->name = "bar";
    b->insert(bar);
    if (NodePtr shadow = newImageRect(game.res(), b.get(), "images/btn_shadow.png", w, 8)) {
        // The 8-point image hangs just below the bar: with h = 80 its centre is at 44 and it spans
        // 40 to 48. buttonHeight does not include it.
        shadow->y = h / 2 + 4;
        shadow->alpha = 0.6;
        shadow->name = "shadow";
        b->shadow = shadow;
    }

    // Everything that shifts when pressed; the bar and its shadow stay where they are.
    NodePtr front = newGroup(b.get());
    front->name = "front";

    if (opt.type != "nonenone") {
        NodePtr icon =
            newImageRect(game.res(), front.get(), "images/btn_icon_" + opt.type + ".png", 48, 48);
        if (!icon)
            icon = newImageRect(game.res(), front.get(), "images/btn_icon_cancel.png", 48, 48);
        if (icon) {
            // Leaves 8 points at the bar's left edge: with w = 320 the icon spans -152 to -104,
            // clear of the caption's start at -90.
            icon->x = -w / 2 + 32;
            icon->name = "icon";
            b->icon = icon;
        }
    }

    // Only an unset txt takes the default; an empty string stays empty. Without a language table
    // the default caption is blank.
    const std::string txt = opt.txt ? *opt.txt : (game.lang ? game.lang->get("main_btn_play") : "");
    std::shared_ptr<TextNode> caption;
    if (txt != "nonenone") {
        caption = newText(game.res(), front.get(), makeUppercase(txt), kCaptionX, -2,
                          game.options.tables().headlineFont, 30);
        caption->anchorX = 0;
        caption->name = "caption";
        b->caption = caption;
    }

    if (!opt.coinsamount) {
        // At most 220 points, and never under the arrow: the caption ends the press shift short
        // of the arrow's box, so even a pressed caption (shifted right) stops before it.
        const double arrowLeft = w / 2 - kArrowSize;
        // With w = 320 the arrow's box starts at 128, so the caption gets min(220, 128 - 8 + 90) =
        // 210 points and ends at 120, or at 128 when pressed. From w = 340 on, the 220 limit
        // applies.
        scaleToBox(caption.get(), std::min(220.0, arrowLeft - kPressShift - kCaptionX));
        // The arrow belongs to the bar: it stays put when the button is pressed.
        if (NodePtr arrow = newImageRect(game.res(), b.get(), "images/mm_b_arrow.png", kArrowSize,
                                         kArrowSize)) {
            arrow->x = w / 2 - kArrowSize / 2;
            arrow->name = "arrow";
            b->arrow = arrow;
        }
    } else {
        scaleToBox(caption.get(), 180);
        // The badge's origin is its centre so that it pulses in place.
        NodePtr badge = newGroup();
        badge->name = "badge";
        auto amount = newText(game.res(), badge.get(), "+" + std::to_string(*opt.coinsamount), 0, 0,
                              game.options.tables().headlineFont, 20);
        amount->anchorX = 0;
        amount->tint = opt.fillColor;
        // The extra 20 points hold the icon. A 30-point text gives bw = 50: text from -25 to 5,
        // icon from 5 to 25.
        const double bw = amount->width() + 20;
        amount->x = -bw / 2;
        if (NodePtr icon =
                newImageRect(game.res(), badge.get(), "images/mini_icon_reveals.png", 20, 20)) {
            icon->x = bw / 2 - 10;
            icon->tint = opt.fillColor;
        }
        // Keeps the badge's right edge 16 points inside the bar, however long the amount. With w =
        // 320 and bw = 50 the centre is 119 and the left edge 94, just past a full 180-point
        // caption ending at 90.
        const double cx = w / 2 - 16 - bw / 2;
        badge->x = cx;
        if (NodePtr splash =
                newImageRect(game.res(), front.get(), "images/mini_icon_splash.png", 60, 60)) {
            splash->x = cx;
            splash->name = "splash";
            b->splash = splash;
            TweenParams pulse{
                1000, 0, Easing::InOutQuad, TweenProps{.xScale = 0.8, .yScale = 0.8}, {}};
            // Under reduced motion the badge stands still.
            if (!game.options.reducedMotion) splash->cycle(pulse);
        }
        front->insert(badge);
        b->badge = badge;
        TweenParams pulse{1000, 0, Easing::InOutQuad, TweenProps{.xScale = 0.8, .yScale = 0.8}, {}};
        if (!game.options.reducedMotion) badge->cycle(pulse);
    }

    // Covers the leftmost kPressShift points of the bar, the side the front group moves away from.
    NodePtr strip = newRect(b.get(), -w / 2 + kPressShift / 2, 0, kPressShift, h);
    strip->tint = Color::rgb(0, 0, 0, 75);
    strip->isVisible = false;
    strip->name = "pressedStrip";

    Game* g = &game;
    // Held by shared pointer because the listener's lambda cannot modify its own captures; copies
    // of the listener then share one rest position. The game is captured as a raw pointer and must
    // outlive the button.
    auto restX = std::make_shared<std::optional<double>>();
    b->isFocusable = true;
    b->setTouchListener([g, restX](const TouchEvent& e) { return niceButtonTouch(*g, e, *restX); });
    return b;
}

bool touchPop(const TouchEvent& e, TouchPopState& state, double offset,
              const std::function<void()>& func, bool rePressable) {
    Node* t = e.target;
    if (!t || state.pressed) return true;
    // Taken before any offset is applied, so it is the true resting y even when the first touch is
    // a press.
    if (!state.restY) state.restY = t->y;
    if (e.phase == TouchPhase::Began) {
        t->y = *state.restY + offset;
    } else if (e.phase == TouchPhase::Ended) {
        t->y = *state.restY;
        if (func) {
            // Marked before the call: a touch arriving while the function runs is already ignored,
            // and `state` may be destroyed with its button during the call. Without a function the
            // button is never marked and keeps responding.
            if (!rePressable) state.pressed = true;
            // Copy: the function may remove the button that owns `func`.
            auto fn = func;
            fn();
        }
    } else {
        t->y = *state.restY;
    }
    return true;
}

std::shared_ptr<BoxedButton> createButton(Game& game, const ButtonOptions& opt) {
    auto b = std::make_shared<BoxedButton>();
    b->name = "boxedbtn";
    NodePtr txt = boxedText(game, opt.txt, game.options.tables().appFont, opt.txtSize, opt.color,
                            opt.bgcolor, 30, 8, 200);
    txt->name = "txtGroup";
    b->insert(txt);
    b->txtGroup = txt;
    b->xScale = opt.xWholeScaler;
    b->yScale = opt.yWholeScaler;
    auto func = opt.func;
    const bool rePressable = opt.rePressable;
    b->isFocusable = true;
    // The callback is fixed here at creation, unlike the menu button's, which is read from its
    // `func` field at each release. The button is reached through the event's target, so the
    // listener holds no owning reference to its own node.
    b->setTouchListener([func, rePressable](const TouchEvent& e) {
        auto* self = static_cast<BoxedButton*>(e.target);
        if (!self) return true;
        return touchPop(e, self->pop, 2, func, rePressable);
    });
    return b;
}

NodePtr createShadowBar(Game&, const ShadowBarOptions& opt) {
    const double w = opt.w.value_or(kStandardBtnWidth);
    const double h = opt.h.value_or(kStandardBtnHeight);
    NodePtr group = newGroup();
    NodePtr bar = newRect(group.get(), 0, 0, w, h);
    bar->tint = opt.fillColor;
    bar->name = "bar";
    // The strip lies inside the bar, so the total height stays h: with h = 46 and a 6-point strip,
    // its centre is at 20 and it spans 17 to 23.
    NodePtr strip = newRect(group.get(), 0, h / 2 - opt.shadowHeight / 2, w, opt.shadowHeight);
    strip->tint = Color::rgb(0, 0, 0);
    strip->alpha = 0.2;
    strip->name = "strip";
    return group;
}

}  // namespace kb
