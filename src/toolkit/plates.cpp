/*
 * Builds the plates and passing messages that lie over the game: a touch blocker, an info box, the
 * busy loader and the status text. No variable holds the loader or the status message; each is
 * found again by its type among the stage root's direct children, so it must be inserted there and
 * nowhere deeper. Showing a new one first removes the old, and each normally leaves through a fade
 * whose completion removes the node.
 */
#include "toolkit/plates.h"

#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/scaling.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

// Searches from the end, so the most recently added match wins. The index is unsigned and is
// tested before it is lowered: three children are visited as 2, 1, 0, and an empty list is not
// entered.
template <class T>
T* lastOnStage(Game& game) {
    const auto& kids = game.stage().root().children();
    for (std::size_t i = kids.size(); i-- > 0;)
        if (auto* n = dynamic_cast<T*>(kids[i].get()); n && !n->isRemoved()) return n;
    return nullptr;
}

}  // namespace

NodePtr createTouchCancelPlate(Game& game) {
    const DeviceProfile& d = game.device;
    NodePtr plate = newRect(nullptr, d.cx, d.cy, d.sw, d.sh);
    plate->name = "touchplate";
    plate->alpha = 0;
    plate->isHitTestable = true;
    plate->setTouchListener([](const TouchEvent&) { return true; });
    return plate;
}

NodePtr createInfoPlate(Game&, double width, double height) {
    NodePtr plate = newRoundedRect(nullptr, 0, 0, width + 20, height + 20, 6);
    plate->name = "infoplate";
    plate->tint = Color::rgb(0, 0, 0, 200);
    plate->strokeColor = Color::rgb(255, 255, 255, 20);
    plate->strokeWidth = 1;
    plate->alpha = 0.8;
    return plate;
}

namespace loader {

LoaderGroup* current(Game& game) {
    return lastOnStage<LoaderGroup>(game);
}

NodeRef show(Game& game, const LoaderShowOptions& opt) {
    if (LoaderGroup* old = current(game)) old->removeSelf();
    const DeviceProfile& d = game.device;
    auto group = std::make_shared<LoaderGroup>();
    group->name = "loader";
    game.stage().root().insert(group);

    NodePtr plate = newRect(group.get(), d.cx, d.cy, d.sw, d.sh);
    plate->name = "loaderplate";
    plate->tint = Color::rgb(0, 0, 0);
    plate->alpha = 0.6;
    plate->isHitTestable = true;
    group->plate = plate;

    constexpr double kGraphic = 50;
    // With the 50-point graphic its centre lies 12.5 above the screen centre, and the caption's
    // top edge comes out 22.5 below it (-12.5 + 25 + 10).
    const double graphicY = d.cy - kGraphic / 4;
    if (NodePtr g =
            newImageRect(game.res(), group.get(), "q_options/loader.png", kGraphic, kGraphic)) {
        g->x = d.cx, g->y = graphicY;
        g->name = "loadergraphic";
        // 40 turns a minute.
        g->tween(TweenParams{60000, 0, Easing::Linear, TweenProps{.rotation = 14400}, {}});
        group->graphic = g;
    }

    if (opt.withText) {
        // A given text wins even when it is empty; without one, a game that has no language table
        // yet gets a blank caption.
        std::string caption = opt.text ? *opt.text : (game.lang ? game.lang->get("loading") : "");
        caption = " " + caption + " ";
        const double size = d.isIpad ? 10 : 22;
        const double top = graphicY + kGraphic / 2 + 10;
        auto back = newText(game.res(), group.get(), caption, d.cx, top + 2,
                            game.options.tables().appFont, size);
        back->anchorY = 0;
        back->tint = Color::rgb(0, 0, 0, 100);
        back->name = "loadertextshadow";
        auto text = newText(game.res(), group.get(), caption, d.cx, top,
                            game.options.tables().appFont, size);
        text->anchorY = 0;
        text->alpha = 0.8;
        text->name = "loadertext";
        group->text = text;
    }

    group->alpha = 0;
    group->tween(TweenParams{100, 0, Easing::Linear, TweenProps{.alpha = 1.0}, {}});

    Game* g = &game;
    // The listener keeps a weak handle because the group owns the plate and the plate owns the
    // listener; a strong one would form a cycle and the group would never be freed.
    NodeRef ref = group;
    auto onTap = opt.onTap;
    const bool hideOnTap = opt.hideOnTap;
    plate->isFocusable = bool(onTap) || hideOnTap;
    plate->setTouchListener([g, ref, onTap, hideOnTap](const TouchEvent& e) {
        if (e.phase != TouchPhase::Ended) return true;
        auto self = std::static_pointer_cast<LoaderGroup>(ref.lock());
        if (!self || self->isRemoved()) return true;
        // Hiding comes before the callback because hide() acts on whichever loader is current: if
        // onTap shows a new loader, that one must not be faded out. The callback also runs for
        // taps during the fade-out.
        if (hideOnTap && !self->isHiding) hide(*g);
        if (onTap) onTap();
        return true;
    });

    // The automatic hide belongs to this loader: a newer one replaces it and its timer with it.
    if (!opt.noAutoHide) {
        group->after(opt.autoHideMs, [g] { hide(*g); });
    }
    return group;
}

void hide(Game& game) {
    LoaderGroup* l = current(game);
    if (!l || l->isHiding) return;
    // The flag keeps a second call from restarting the fade. The tweens are cancelled first
    // because a hide within 100 ms of showing would otherwise compete with the fade-in, which
    // still drives alpha towards 1.
    l->isHiding = true;
    l->cancelTweens();
    l->tween(
        TweenParams{100, 0, Easing::Linear, TweenProps{.alpha = 0.0}, [l] { l->removeSelf(); }});
}

}  // namespace loader

StatusGroup* currentStatus(Game& game) {
    return lastOnStage<StatusGroup>(game);
}

NodeRef showStatus(Game& game, const std::string& text, std::optional<double> x,
                   std::optional<double> y, double duration) {
    // An empty text returns before the old message is removed, so that one stays up.
    if (text.empty()) return {};
    if (StatusGroup* old = currentStatus(game)) old->removeSelf();
    const DeviceProfile& d = game.device;
    NodePtr rows = wrappedBoxedText(game, " " + text + " ", game.options.tables().appFont, 18,
                                    Color::rgb(255, 255, 255), std::floor(0.7 * d.sw), false, 36,
                                    Color::rgb(0, 0, 0));
    if (!rows) return {};
    auto status = std::make_shared<StatusGroup>();
    status->name = "status";
    status->insert(rows);
    game.stage().root().insert(status);
    status->x = x.value_or(d.cx);
    status->y = y.value_or(d.cy);
    // Rows wrap at 70% of the screen width and the finished box is limited to 90%: on a width of
    // 375 that is 262 and 337. Only the width is squeezed, as no height limit is passed.
    scaleToBox(status.get(), std::floor(0.9 * d.sw));

    status->alpha = 0;
    status->tween(TweenParams{500, 0, Easing::OutQuad, TweenProps{.alpha = 1.0}, {}});
    Node* self = status.get();
    // The delay counts from now and so includes the fade-in: with the default 2500 the text is
    // fully visible from 500 to 3000 ms and gone at 3500.
    status->tween(TweenParams{500, 500 + duration, Easing::InQuad, TweenProps{.alpha = 0.0},
                              [self] { self->removeSelf(); }});
    // A tap dismisses the message but still reaches whatever lies below it.
    status->setTouchListener([](const TouchEvent& e) {
        if (e.target && e.phase == TouchPhase::Began) e.target->removeSelf();
        return false;
    });
    return status;
}

void endTransientMessages(Game& game) {
    // Matches are collected before any is removed, since removing a node while walking the root's
    // children would change the list under the loop. The popup is recognised by its name, so
    // renaming it would leave it on screen.
    std::vector<NodePtr> gone;
    for (const NodePtr& c : game.stage().root().children())
        if (dynamic_cast<StatusGroup*>(c.get()) || c->name == "purchasepopup") gone.push_back(c);
    for (const NodePtr& n : gone) n->removeSelf();
}

}  // namespace kb
