/*
 * Turns a promotion record into a PromoShow and draws that as a layer under the stage's root, with
 * the picture, a close button and, if asked for, a countdown over the button. showPromotion takes
 * sizes and link as promoShowFor has already checked them. Closing by button, fade, picture or
 * closePromotion ends in close, which removes the layer and tells the modal queue. Listeners and
 * timers hold the nodes weakly but the Game by plain pointer, so the Game must outlive them.
 */
#include "promo/promo_screen.h"

#include <memory>

#include "core/game.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/modal_queue.h"
#include "toolkit/sound.h"

namespace kb {

namespace {

constexpr double kAnimMs = 600;
constexpr double kCloseSize = 40;
constexpr double kRewardDelayMs = 2000;
constexpr double kMaxSize = 10000;

// Accepts sizes above 0 and up to kMaxSize. A width of 0 or 20000 gives nothing, and the caller
// puts in its default.
std::optional<double> sizeField(const promo::Json& record, const std::string& key) {
    auto v = numericField(record, key);
    if (!v || *v <= 0 || *v > kMaxSize) return std::nullopt;
    return v;
}

// Closing tells the modal queue, so whatever waits behind the promotion opens next.
void close(Game& game, const NodeRef& layer) {
    if (auto l = layer.lock()) l->removeSelf();
    modalQueue(game).closed(layer);
}

// The close button: drawn a little larger while pressed; a release over it closes.
NodePtr addCloseButton(Game& game, Node& layer, double x, double y, NodeRef layerRef) {
    NodePtr button = newImageRect(game.res(), &layer, "q_promo/close.png", kCloseSize, kCloseSize);
    if (!button) {
        // Without its picture the button is still there to press: a dark square with an edge.
        button = newRect(&layer, 0, 0, kCloseSize, kCloseSize);
        button->tint = Color::rgb(40, 40, 40);
        button->strokeColor = Color::rgb(255, 255, 255);
        button->strokeWidth = 2;
    }
    button->name = "promo.close";
    button->x = x, button->y = y;
    Game* g = &game;
    NodeRef buttonRef = button;
    button->isFocusable = true;
    button->isSafeChoice = true;
    button->focusLabel = "close";
    button->setTouchListener([g, buttonRef, layerRef](const TouchEvent& e) {
        auto b = buttonRef.lock();
        if (!b) return true;
        // The press factor multiplies the scale that brings the picture to kCloseSize: a
        // contentWidth of 80 gives a base of 0.5, and 0.525 while pressed. Without a width the
        // base is 1.
        const double base = b->contentWidth > 0 ? kCloseSize / b->contentWidth : 1;
        const double pressed = e.phase == TouchPhase::Began ? 1.05 : 1.0;
        b->xScale = b->yScale = base * pressed;
        if (e.phase == TouchPhase::Ended) {
            trackEvent(*g, "promo_closed", "promo");
            close(*g, layerRef);
        }
        return true;
    });
    return button;
}

// The lock: a plate over the hidden close button counts the seconds down; at the end it goes
// and the button can be used. The countdown's timer belongs to the layer, so it stops when the
// promotion closes first.
void lockCloseButton(Game& game, Node& layer, Node& button, int seconds) {
    // Hidden, not removed, so the last tick only has to make it visible again.
    button.isVisible = false;
    NodePtr plate =
        newImageRect(game.res(), &layer, "q_promo/closeplate.png", kCloseSize, kCloseSize);
    if (!plate) {
        plate = newRect(&layer, 0, 0, kCloseSize, kCloseSize);
        plate->tint = Color::rgb(60, 60, 60);
    }
    plate->name = "promo.closeplate";
    plate->x = button.x, plate->y = button.y;
    plate->setTouchListener([](const TouchEvent&) { return true; });
    auto number = newText(game.res(), &layer, std::to_string(seconds), button.x + 1, button.y,
                          game.options.tables().appFont, kCloseSize / 2, 0, TextAlign::Center);
    number->name = "promo.countdown";
    NodeRef plateRef = plate, numberRef = number, buttonRef = button.shared_from_this();
    auto elapsed = std::make_shared<int>(0);
    // With 3 seconds the text starts at 3, the first tick writes 2, the second 1, and the third
    // removes number and plate and shows the button. The count sits behind a shared pointer so
    // that copies of the callback go on with the same value.
    layer.every(
        1000,
        [seconds, elapsed, plateRef, numberRef, buttonRef] {
            ++*elapsed;
            if (*elapsed < seconds) {
                if (auto n = std::static_pointer_cast<TextNode>(numberRef.lock()))
                    n->setText(std::to_string(seconds - *elapsed));
                return;
            }
            if (auto n = numberRef.lock()) n->removeSelf();
            if (auto p = plateRef.lock()) p->removeSelf();
            if (auto b = buttonRef.lock()) b->isVisible = true;
        },
        seconds);
}

// Following the link: the three link events, the link, and the reward two seconds later. The
// reward's timer hangs on the stage's root, since the promotion closes at once.
void followLink(Game& game, const PromoShow& show) {
    trackEvent(game, "promo_link", "promo");
    trackEvent(game, "promo_link_style_" + show.style, "promo");
    trackEvent(game, "promo_link_id_" + show.id, "promo");
    promo::openServerLink(game, show.link);
    if (!show.reward) return;
    Game* g = &game;
    // The timer fires after the layer and its copy of the show may be gone, so it takes the reward
    // by value and the store weakly. Without a store nothing is paid.
    std::weak_ptr<PlayerStore> store = game.db;
    const int reward = *show.reward;
    game.stage().root().after(kRewardDelayMs, [g, store, reward] {
        playFX(*g, "ka_ching");
        if (auto db = store.lock()) db->changeReveals(reward);
    });
}

}  // namespace

void closePromotion(Game& game, const NodeRef& layer) {
    auto l = layer.lock();
    // A removed node lives on while somebody still holds it, so a successful lock alone does not
    // prove that the promotion is open.
    if (!l || l->isRemoved()) return;
    trackEvent(game, "promo_closed", "promo");
    close(game, layer);
}

// Only a missing link rejects the record; the other fields fall back one by one.
// Promotions::drawnSize reads its decoding size from here too, so a changed default affects both.
std::optional<PromoShow> promoShowFor(Game& game, const promo::Json& record, const std::string& id,
                                      const std::filesystem::path& image) {
    auto link = promo::recordLink(record, game.device.isAndroid, game.language);
    if (!link) return std::nullopt;
    PromoShow s;
    s.imageFile = image;
    s.link = *link;
    s.id = id.empty() ? "general" : id;
    s.style = textField(record, "style").value_or("top");
    s.w = sizeField(record, "w").value_or(game.device.sw);
    s.h = sizeField(record, "h").value_or(300);
    s.lockSeconds = static_cast<int>(
        wholeNumericField(record, "locktime_paid", 0, promo::kLockSecondsMax).value_or(0));
    if (auto coins = wholeNumericField(record, "coins", 1, promo::kRewardMax))
        s.reward = static_cast<int>(*coins);
    return s;
}

NodeRef showPromotion(Game& game, const PromoShow& show) {
    const std::string file = show.imageFile.string();
    // Downloads replace the cached picture themselves (core/picture_fetch.h), so what is cached
    // under the name is what the file holds.
    if (!game.res().imageExists(file)) {
        // The picture node further down is used without a null test, which rests on this early
        // return.
        game.print("promo: cannot show the promotion, its picture " + file + " is missing");
        return {};
    }
    const DeviceProfile& d = game.device;
    const std::string& style = show.style;
    const bool big = style == "big", top = style == "top", bottom = style == "bottom";
    const bool centred = !big && !top && !bottom;

    trackEvent(game, "promo_show", "promo");
    trackEvent(game, "promo_show_style_" + style, "promo");
    trackEvent(game, "promo_show_id_" + show.id, "promo");

    NodePtr layer = newGroup(&game.stage().root());
    layer->name = "promo";
    // Weak, because the layer's own children keep it in their listeners; a strong pointer there
    // would keep the layer alive in a circle.
    NodeRef layerRef = layer;
    // The big style grows about the screen's centre, so its layer stands there.
    const double ox = big ? d.cx : 0, oy = big ? d.cy : 0;
    // Children are placed at their screen position minus this origin. For the big style with a cx
    // of 160 the picture's x is 160 - 160 = 0; the other styles subtract nothing.
    layer->x = ox, layer->y = oy;

    if (centred) {
        NodePtr fade = newImageRect(game.res(), layer.get(), "q_promo/fade.png", d.sw, d.sh);
        if (!fade) {
            fade = newRect(layer.get(), 0, 0, d.sw, d.sh);
            fade->tint = Color{0, 0, 0, 128};
        }
        fade->name = "promo.fade";
        fade->x = d.cx, fade->y = d.cy;
        fade->isHitTestable = true;
        Game* g = &game;
        fade->setTouchListener([g, layerRef](const TouchEvent& e) {
            if (e.phase == TouchPhase::Ended) close(*g, layerRef);
            return true;
        });
    }

    // These start as the top banner's values, and the other styles override what differs.
    // Positions are centres: on a screen 480 high with a show.h of 100, top gives y 50 and bottom
    // 480 - 50 = 430.
    double iw = d.sw, ih = show.h, ix = d.cx, iy = show.h / 2;
    if (big) ih = d.sh, iy = d.cy;
    if (bottom) iy = d.sh - show.h / 2;
    if (centred) iw = show.w, iy = d.cy;
    NodePtr image = newImageRect(game.res(), layer.get(), file, iw, ih);
    image->name = "promo.image";
    image->x = ix - ox, image->y = iy - oy;
    Game* g = &game;
    auto closed = std::make_shared<bool>(false);
    image->isFocusable = true;
    image->setTouchListener([g, show, layerRef, closed](const TouchEvent& e) {
        if (e.phase != TouchPhase::Ended || *closed) return true;
        *closed = true;
        if (show.link != "none") followLink(*g, show);
        close(*g, layerRef);
        return true;
    });

    // Also a centre. With a width of 320 and a top banner 100 high it is (294, 100), so half of
    // the button hangs below the picture; on a bottom banner it straddles the upper edge.
    double bx = d.sw - 2 - kCloseSize / 2, by = 24 + kCloseSize / 2;
    if (top) bx = d.sw - 6 - kCloseSize / 2, by = show.h;
    if (bottom) bx = d.sw - 6 - kCloseSize / 2, by = d.sh - show.h;
    if (centred) by = 2 + kCloseSize / 2;
    NodePtr button = addCloseButton(game, *layer, bx - ox, by - oy, layerRef);
    if (show.lockSeconds > 0) lockCloseButton(game, *layer, *button, show.lockSeconds);

    if (game.options.reducedMotion) {
        // The grow and the slides become a fade in place, over the same time.
        layer->alpha = 0;
        layer->tween(TweenParams{kAnimMs, 0, Easing::Linear, TweenProps{.alpha = 1}, {}});
    } else if (big) {
        layer->xScale = layer->yScale = 0.2;
        layer->alpha = 0;
        layer->tween(TweenParams{
            kAnimMs, 0, Easing::InOutQuad, TweenProps{.alpha = 1, .xScale = 1, .yScale = 1}, {}});
    } else if (top || bottom) {
        // Only the layer moves, so picture, button and plate keep their places relative to each
        // other. A banner 100 high starts at -100 for top or 100 for bottom and slides to 0.
        layer->y = top ? -show.h : show.h;
        layer->tween(TweenParams{kAnimMs, 0, Easing::OutQuad, TweenProps{.y = 0}, {}});
    } else {
        layer->alpha = 0;
        layer->tween(TweenParams{kAnimMs, 0, Easing::Linear, TweenProps{.alpha = 1}, {}});
    }
    return layer;
}

}  // namespace kb
