/*
 * Builds the overlay of bonus buttons and passes their presses to the shared BonusActions.
 * loadHintsMenu puts that object into the game's hook; a call through the hook reaches
 * showCoinsAlert, which creates a menu, inserts it, builds it and registers it as the open
 * overlay. Building goes from back to front: touch plate, scroll hint, scroll view, then the
 * button list. The scroll limit is measured from the finished buttons, so it has to come after
 * them. Pressed buttons reach the actions through a weak pointer and hand themselves over weakly
 * too, so a reward may arrive after the menu has closed.
 */
#include "menus/hints_menu.h"

#include <algorithm>
#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "engine/scroll_view.h"
#include "menus/bonus_actions.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"

namespace kb {

namespace {
// The content's centre below the screen's centre.
constexpr double kContentDropY = 20;
// The bonus group's top (the subheadline) in the content group: just below the top bar.
constexpr double kBonusGroupY = -194;
// Button n sits at 50 + 64 * n in the bonus group, so the third one (n = 2) is at 178.
constexpr double kFirstButtonY = 50;
constexpr double kButtonStepY = 64;
// A 256 x 64 plate shows as 230.4 x 57.6, which leaves a gap of 6.4 between buttons 64 apart.
constexpr double kButtonScale = 0.9;
constexpr double kPressDown = 4;
// Measured on each axis separately; a move of exactly 16 still belongs to the button.
constexpr double kHandOverDistance = 16;
constexpr double kDragPlateScreens = 2.5;
// Scrolled to its end, the last button's bottom stays this far above the screen's bottom.
constexpr double kLastButtonMargin = 12;
// The scroll-hint picture (14 x 340): its track runs from 16 to 324, its thumb is drawn at 18.
constexpr double kHintTrackBottom = 324, kHintThumbTop = 18;
constexpr double kHintThumbW = 6, kHintThumbH = 70;
const Color kHintTrackColor = Color::rgb(0xd7, 0xdd, 0xe6);
const Color kHintThumbColor = Color::rgb(0xa3, 0xad, 0xbd);
const Color kSubheadlineColor = Color::rgb(240, 90, 0);

NodePtr headlineText(Game& game, Node* parent, const std::string& text, double size) {
    return newText(game.res(), parent, text, 0, 0, game.options.tables().headlineFont, size);
}
}  // namespace

// Creates no children; build() does that once showCoinsAlert has inserted the menu.
HintsMenu::HintsMenu(Game& game, std::shared_ptr<BonusActions> actions)
    : game_(game), actions_(std::move(actions)) {
    name = "hintsmenu";
}

// Searches the group's direct children; the cast skips the two subheadline texts. Null as well
// when no bonus group was built.
std::shared_ptr<Node> HintsMenu::button(const std::string& action) const {
    auto group = bonusGroup_.lock();
    if (!group) return nullptr;
    for (const NodePtr& c : group->children())
        if (auto b = std::dynamic_pointer_cast<BonusButton>(c); b && b->action == action) return b;
    return nullptr;
}

void HintsMenu::build() {
    Game& game = game_;
    const double sw = game.device.sw, sh = game.device.sh;
    if (NodePtr plate = createTouchCancelPlate(game)) {
        insert(plate);
        plate->alpha = 1;
        plate->name = "hintsmenu.plate";
    }
    // May be null when the picture can't be made; the list still scrolls then, but gets no thumb.
    NodePtr hint = newImageRect(game.res(), this, "images/qq_arrowscroll.png", 14, 340);
    if (hint) {
        hint->name = "hintsmenu.scrollhint";
        hint->x = sw - 26;
        hint->y = game.device.cy + kContentDropY;
    }

    ScrollViewOptions so;
    so.width = sw;
    so.height = sh;
    so.horizontalScrollDisabled = true;
    auto scroll = newScrollView(game.stage(), this, so);
    scroll->name = "hintsmenu.scroll";
    scroll_ = scroll;

    // A faint plate under the whole list, so a drag that starts anywhere scrolls.
    NodePtr dragPlate =
        newRect(&scroll->content(), sw / 2, sh * kDragPlateScreens / 2, sw, sh * kDragPlateScreens);
    dragPlate->alpha = 0.1;
    dragPlate->name = "hintsmenu.dragplate";

    // Everything in the list is placed relative to this group's origin. On a tall screen the
    // subheadline at -194 lands at cy + 20 - 194 = cy - 174; otherwise the 0.96 squeeze and the
    // extra 10 put it at cy + 30 - 186.24 = cy - 156.24.
    NodePtr content = newGroup(&scroll->content());
    content->name = "hintsmenu.content";
    content->x = game.device.cx;
    content->y = game.device.cy + kContentDropY;
    if (!game.device.isTall) {
        content->yScale = 0.96;
        content->y += 10;
    }
    // Without a group bonusGroup_ stays empty, so button() finds nothing and boundScroll() leaves
    // nothing to scroll.
    if (!actions_->allLocalDone()) buildBonusGroup(*content);
    boundScroll(*scroll);
    if (hint) buildScrollThumb(*hint, *scroll);
}

void HintsMenu::boundScroll(ScrollView& scroll) {
    // The drag plate is taller than the list; the list scrolls only until its last button is
    // at the bottom of the screen.
    auto group = bonusGroup_.lock();
    // Stays 0 without buttons, so the height below falls back to the view's own.
    double bottom = 0;
    if (group) {
        for (const NodePtr& c : group->children()) {
            if (!dynamic_cast<BonusButton*>(c.get())) continue;
            // Bounds are on the stage and already include the button's and the content's scale;
            // converting them into the scroll content's coordinates makes them comparable with its
            // height.
            const Rect b = c->contentBounds();
            Point p;
            if (scroll.content().canvasToLocal(b.x, b.y + b.h, p)) bottom = std::max(bottom, p.y);
        }
    }
    // Never less than the view. With a view 480 high and a last button ending at 500 the height is
    // 512, which leaves 32 to scroll.
    scroll.setMaxScrollHeight(std::max(scroll.viewHeight(), bottom + kLastButtonMargin));
}

void HintsMenu::buildScrollThumb(Node& hint, ScrollView& scroll) {
    // The picture's own thumb sits at the track's top; a thumb drawn over it follows the list.
    NodePtr bar = newGroup(this);
    bar->name = "hintsmenu.scrollbar";
    // The bar's origin is the picture's top left corner, so the track and thumb constants can be
    // used as picture coordinates.
    bar->x = hint.x - hint.width() / 2;
    bar->y = hint.y - hint.height() / 2;
    const double cx = hint.width() / 2, paintedY = kHintThumbTop + kHintThumbH / 2;
    // Two layers hide the painted thumb: a white patch one unit larger on every side, then a strip
    // 4 wide that continues the track across it. Both must be made before the moving thumb, or
    // they would cover it.
    newRect(bar.get(), cx, paintedY, kHintThumbW + 2, kHintThumbH + 2)->tint =
        Color::rgb(255, 255, 255);
    newRect(bar.get(), cx, paintedY, 4, kHintThumbH + 2)->tint = kHintTrackColor;
    NodePtr thumb = newRoundedRect(bar.get(), cx, paintedY, kHintThumbW, kHintThumbH, 3);
    thumb->tint = kHintThumbColor;
    thumb->name = "hintsmenu.scrollthumb";
    // 324 - 2 - 70 - 18 = 234: the thumb's top moves from 18 to 252 and its bottom stops 2 above
    // the track's end.
    const double travel = kHintTrackBottom - 2 - kHintThumbH - kHintThumbTop;
    std::weak_ptr<Node> thumbRef = thumb;
    std::weak_ptr<Node> scrollRef = scroll.shared_from_this();
    // The scroll view owns this callback, so a strong pointer to the view in it would keep the
    // view alive for good.
    scroll.onScroll = [thumbRef, scrollRef, paintedY, travel](const ScrollEvent& e) {
        auto t = thumbRef.lock();
        auto v = std::static_pointer_cast<ScrollView>(scrollRef.lock());
        if (!t || !v) return;
        // The limit is negative when the list can scroll. With a limit of -200 and contentY at -50
        // the share is 0.25 and the thumb moves down 58.5. Pulling past either end is clamped, and
        // a list that can't scroll keeps the thumb at the top.
        const double limit = v->minContentY();
        const double share = limit < 0 ? std::clamp(e.contentY / limit, 0.0, 1.0) : 0.0;
        t->y = paintedY + share * travel;
    };
}

void HintsMenu::buildBonusGroup(Node& content) {
    Game& game = game_;
    NodePtr group = newGroup(&content);
    group->name = "hintsmenu.bonus";
    group->y = kBonusGroupY;
    bonusGroup_ = group;

    const std::string text = game.lang->get("shop_subheadline_bonus");
    // Made before the orange text so that it lies beneath it.
    NodePtr shadow = headlineText(game, group.get(), text, 24);
    shadow->name = "hintsmenu.subheadline.shadow";
    shadow->tint = Color::rgb(0, 0, 0);
    shadow->alpha = 0.1;
    NodePtr head = headlineText(game, group.get(), text, 24);
    head->name = "hintsmenu.subheadline";
    head->tint = kSubheadlineColor;
    // Both texts get the same scale and left edge first; the shadow is shifted by 2 only
    // afterwards, so the two stay aligned in any language.
    for (Node* t : {shadow.get(), head.get()}) {
        scaleToBox(t, 260, std::nullopt);
        t->anchorX = 0;
        t->x = -104;
    }
    shadow->x += 2;
    shadow->y += 2;

    int n = 0;
    for (const std::string& action : actions_->offeredActions()) {
        NodePtr b = buildButton(action);
        group->insert(b);
        b->y = kFirstButtonY + kButtonStepY * n;
        // The touch listener moves y while the button is pressed and needs this value to put it
        // back.
        if (auto bb = std::dynamic_pointer_cast<BonusButton>(b)) bb->restY = b->y;
        ++n;
    }
}

// Builds one button around its own centre; the caller sets its y and restY. A picture that can't
// be made is replaced by a plain rectangle of the same size, so the layout holds.
NodePtr HintsMenu::buildButton(const std::string& action) {
    Game& game = game_;
    auto b = std::make_shared<BonusButton>();
    b->action = action;
    b->name = "bonusbutton_" + action;

    NodePtr plate = newImageRect(game.res(), b.get(), "images/hintsmenu_button_white.png", 256, 64);
    if (!plate) plate = newRect(b.get(), 0, 0, 256, 64);
    plate->name = "plate";
    if (auto c = actions_->color(action)) plate->tint = *c;

    NodePtr icon = newImageRect(game.res(), b.get(), "images/shop_icon_reveals.png", 40, 40);
    if (!icon) icon = newRect(b.get(), 0, 0, 40, 40);
    icon->name = "icon";
    icon->x = -100;
    icon->y = -2;
    NodePtr x = headlineText(game, b.get(), "x", 24);
    x->name = "times";
    x->x = -72;
    NodePtr amount = headlineText(game, b.get(), std::to_string(actions_->amount(action)), 28);
    amount->name = "amount";
    // Limits the width to 24, so a number of several digits stays clear of the label.
    scaleToBox(amount.get(), 24, std::nullopt);
    amount->x = -52;

    NodePtr arrow =
        newImageRect(game.res(), b.get(), "images/hintsmenu_plate_arrow_white.png", 16, 16);
    if (!arrow) arrow = newRect(b.get(), 0, 0, 16, 16);
    arrow->name = "arrow";
    arrow->x = 110;
    NodePtr label = headlineText(game, b.get(), actions_->label(action), 24);
    label->name = "label";
    scaleToBox(label.get(), 132, std::nullopt);
    // Anchored right, so the text grows leftwards from 96, which is 6 short of the arrow's left
    // edge at 102. At its full width of 132 it reaches -36, just right of the amount, which ends
    // at -40 at most.
    label->anchorX = 1;
    label->x = 110 - 8 - 6;

    b->xScale = b->yScale = kButtonScale;

    if (actions_->done(action)) {
        // Done: dimmed, and touches pass through to the list so it can still be dragged.
        b->alpha = 0.4;
        return b;
    }
    std::weak_ptr<BonusActions> actionsRef = actions_;
    Game* g = &game;
    b->isFocusable = true;
    b->setTouchListener([g, actionsRef](const TouchEvent& e) {
        auto* self = static_cast<BonusButton*>(e.target);
        if (!self) return true;
        // Checked on each touch, because the button can be deactivated while the menu is open.
        if (self->ignoresTouches) return true;
        switch (e.phase) {
            case TouchPhase::Began:
                self->y = self->restY + kPressDown;
                break;
            // A press that turns into a drag springs back and gives its touch to the nearest
            // enclosing scroll view, so the list can be dragged from a button without paying a
            // bonus.
            case TouchPhase::Moved:
                if (std::fabs(e.x - e.xStart) > kHandOverDistance ||
                    std::fabs(e.y - e.yStart) > kHandOverDistance) {
                    self->y = self->restY;
                    for (Node* p = self->parent(); p; p = p->parent())
                        if (auto* v = dynamic_cast<ScrollView*>(p)) {
                            g->stage().setFocus(v, e.id);
                            break;
                        }
                }
                break;
            // The button returns to rest before the action runs, since the action may dim it or
            // take the player elsewhere.
            case TouchPhase::Ended: {
                self->y = self->restY;
                playButtonSound(*g);
                if (auto a = actionsRef.lock())
                    a->getBonusHints(self->action, "hintmenu",
                                     std::static_pointer_cast<Node>(self->shared_from_this()));
                break;
            }
            case TouchPhase::Cancelled:
                self->y = self->restY;
                break;
        }
        return true;
    });
    return b;
}

void showCoinsAlert(Game& game, const std::shared_ptr<BonusActions>& actions,
                    const std::string& source) {
    // Opens nothing over another overlay, without actions, or when the game's page group is gone.
    if (overlayOpen(game) || !actions) return;
    auto pg = game.pg.lock();
    if (!pg) return;
    game.print("showCoinsAlert " + source);
    auto menu = std::make_shared<HintsMenu>(game, actions);
    pg->insert(menu);
    menu->build();
    NodeRef self = menu;
    // The menu stores this function itself, so it holds the menu weakly; a strong pointer would
    // form a cycle. The overlay is released even if the menu has already gone.
    menu->close = [self, &game] {
        if (auto m = self.lock()) m->removeSelf();
        releaseCoinsAlertOverlay(game);
    };
    openCoinsAlertOverlay(game, menu);
    animateAlpha(game, menu.get(), 200, 1, 0);
}

// The hook's copy of the pointer keeps the actions alive between openings, so an action in flight
// survives the menu. They refer to the game by reference, so the game must outlive them.
std::shared_ptr<BonusActions> loadHintsMenu(Game& game) {
    auto actions = std::make_shared<BonusActions>(game);
    game.features.showCoinsAlert = [actions](Game& g, const std::string& source) {
        showCoinsAlert(g, actions, source);
    };
    return actions;
}

}  // namespace kb
