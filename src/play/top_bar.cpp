/*
 * Builds the bar at the top of the screen and runs the one-at-a-time protocol for overlays. TopBar
 * keeps its buttons in a map by name, and both touches and pressButton go through the same lookup,
 * visibility check and action. The mode and the close-button flag together decide which left-hand
 * button shows, and the mode also decides whether the rank bar does. The free functions find the
 * current bar through the game's weak handle and do nothing without one. Overlays claim a flag on
 * opening, and their release functions clear it and give the left button back.
 */
#include "play/top_bar.h"

#include "core/game.h"
#include "core/seams.h"
#include "play/rank_bar.h"
#include "play/slides.h"
#include "storage/player_store.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/sound.h"

namespace kb {

namespace {
constexpr double kBarH = 80;
constexpr double kButtonY = 40;
}  // namespace

// Only names the node. The rest waits for build(), because weak_from_this() yields nothing until a
// shared pointer owns the bar.
TopBar::TopBar(Game& game) : Node(Kind::Group), game_(game) {
    name = "topbar";
}

// Creates a group at the button height with the picture inside it, so the pressed look can shift
// the picture while the group keeps its place. The map holds the group weakly, next to its action.
NodeRef TopBar::makeButton(const std::string& which, const std::string& image, double w, double h,
                           double x, std::function<void()> onRelease, bool tintWhilePressed) {
    NodePtr b = newGroup(this);
    b->name = "topbar." + which;
    b->x = x, b->y = kButtonY;
    NodePtr img = newImageRect(game_.res(), b.get(), image, w, h);
    if (!img) {
        // Without its picture the button is still there to press.
        img = newRect(b.get(), 0, 0, w, h);
        // Fully transparent, so it has to be marked hit-testable to go on taking touches.
        img->alpha = 0;
        img->isHitTestable = true;
        game_.print("top bar: missing image " + image);
    }
    buttons_[which] = {b, std::move(onRelease)};
    NodeRef imgRef = img;
    // The bar owns the picture and the picture owns the listener, so a strong handle here would
    // form a cycle and keep the bar alive for good.
    NodeRef self = weak_from_this();
    img->isFocusable = true;
    img->focusLabel = which;
    img->setTouchListener([self, imgRef, which, tintWhilePressed](const TouchEvent& e) {
        auto pic = imgRef.lock();
        if (!pic) return true;
        const bool press = e.phase == TouchPhase::Began;
        // The pressed look: 2 points down (and a light grey tint for the back icon).
        pic->y = press ? 2 : 0;
        if (tintWhilePressed && pic->kind() == Node::Kind::Image)
            pic->tint = press ? Color::rgb(222, 222, 222) : Color::rgb(255, 255, 255);
        // Goes through pressButton, so a release over a button hidden in the meantime does
        // nothing.
        if (e.phase == TouchPhase::Ended)
            if (auto bar = std::static_pointer_cast<TopBar>(self.lock())) bar->pressButton(which);
        return true;
    });
    return b;
}

// Returns false for an unknown name, a hidden or vanished button, or a bar already removed; no
// sound is played in those cases.
bool TopBar::pressButton(const std::string& which) {
    auto it = buttons_.find(which);
    if (it == buttons_.end()) return false;
    auto b = it->second.first.lock();
    if (!b || !b->isVisible || isRemoved()) return false;
    // Keep the bar alive through the action: going back may rebuild what holds it.
    NodePtr keep = shared_from_this();
    // Copied out of the map, so the call does not depend on the entry staying unchanged while the
    // action runs.
    std::function<void()> action = it->second.second;
    playButtonSound(game_);
    if (action) action();
    return true;
}

// Runs again on every language change, so the old logo goes first. If neither picture loads, the
// bar is left without a logo.
void TopBar::createLogo() {
    if (auto old = logo_.lock()) old->removeSelf();
    Resources& res = game_.res();
    const double sw = game_.device.sw;
    NodePtr logo = newImageRect(res, nullptr, "images/bar_logo_" + game_.language + ".png", sw, 60);
    if (!logo) {
        game_.print("top bar: no logo for " + game_.language + ", showing the English one");
        logo = newImageRect(res, nullptr, "images/bar_logo_en.png", sw, 60);
    }
    if (!logo) return;
    logo->name = "topbar.logo";
    logo->x = sw / 2, logo->y = 42;
    // The logo lies right above the touch plate, below the buttons.
    size_t at = 0;
    // With all pictures present the rank bar, plate and touch plate take places 0 to 2, so the
    // logo goes to 3. On a rebuild it returns to 3, beneath the buttons added later.
    for (size_t i = 0; i < numChildren(); ++i)
        if (child(i)->name == "topbar.touchplate") at = i + 1;
    insert(at, logo);
    logo_ = logo;
}

// The order of insertion is the drawing order, so the rank bar comes first and the buttons last.
// The final setMode relies on the buttons and the rank bar already being there.
void TopBar::build() {
    Game& game = game_;
    Resources& res = game.res();
    const double sw = game.device.sw;
    NodeRef self = weak_from_this();

    // The rank bar lies beneath the bar's images.
    rankBar_ = std::make_shared<RankBar>(game);
    insert(rankBar_);
    rankBar_->x = sw / 2;
    rankBar_->y = RankBar::kHiddenTop;
    rankBar_->alpha = 0;

    if (NodePtr plate = newImageRect(res, this, "images/bar_plate.png", sw, kBarH)) {
        plate->anchorY = 0;
        plate->x = sw / 2;
        plate->name = "topbar.plate";
    }
    // Taps on the bar never reach the screen below.
    NodePtr blocker = newRect(this, sw / 2, 25, sw, 50);
    // Centred at y = 25 and 50 high, the invisible rectangle covers y from 0 to 50.
    blocker->alpha = 0;
    blocker->isHitTestable = true;
    blocker->name = "topbar.touchplate";
    blocker->setTouchListener([](const TouchEvent&) { return true; });

    createLogo();

    // Leads from a quiz back to the main menu. The slide type changes as soon as the slide starts,
    // so a second press during the 500 ms stops at the first check. The menu is built before
    // anything else changes, so a failed build leaves the quiz as it was.
    backButton_ = makeButton(
        "back", "images/icon_back.png", 50, 36, 32,
        [&game] {
            if (game.options.currentSlideType != SlideType::quiz) return;
            auto mg = game.mg.group.lock();
            if (!mg) return;
            if (!game.screens.createMainMenu) return;
            NodePtr menu = game.screens.createMainMenu(game, false);
            if (!menu) return;
            mg->insert(menu);
            game.mg.main = menu;
            animateSlides(game, game.mg.cat.lock(), menu, "right");
            game.options.currentSlideType = SlideType::mainMenu;
        },
        true);
    // setMode and the close-button methods leave this one alone, so it stays visible in both modes
    // and while an overlay is open.
    shopButton_ = makeButton(
        "shop", "images/icon_shop.png", 40, 40, sw - 30,
        [&game] { showCoinsAlert(game, "menubar"); }, false);
    // Close, trophy and back sit in nearly the same spot on the left (x = 30 or 32), so at most
    // one of them may be visible at a time.
    closeButton_ = makeButton(
        "close", "images/bar_icon_close.png", 36, 36, 30, [&game] { closeOpenOverlays(game); },
        false);
    trophyButton_ = makeButton(
        "trophy", "images/bar_icon_trophy.png", 36, 36, 30,
        [&game] { getUsersFriendsList(game, "bar"); }, false);
    if (auto b = backButton_.lock()) b->isVisible = false;
    if (auto b = closeButton_.lock()) b->isVisible = false;

    values_ = currentRankValues(game);
    rankBar_->build(values_);
    setMode(SlideType::mainMenu);
}

// The mode is recorded even while the close button is shown. The left button then stays as it is,
// and hideCloseButton picks the right one from the recorded mode.
void TopBar::setMode(SlideType mode) {
    currentMode_ = mode;
    const bool quiz = mode == SlideType::quiz;
    if (!closeShown_) {
        if (auto b = trophyButton_.lock()) b->isVisible = !quiz;
        if (auto b = backButton_.lock()) b->isVisible = quiz;
    }
    if (quiz)
        showRankBar();
    else
        hideRankBar();
}

void TopBar::showCloseButton() {
    closeShown_ = true;
    if (auto b = trophyButton_.lock()) b->isVisible = false;
    if (auto b = backButton_.lock()) b->isVisible = false;
    if (auto b = closeButton_.lock()) {
        b->isVisible = true;
        popEffect(game_, b.get());
    }
}

void TopBar::hideCloseButton() {
    closeShown_ = false;
    if (auto b = closeButton_.lock()) b->isVisible = false;
    const bool quiz = currentMode_ == SlideType::quiz;
    if (auto b = trophyButton_.lock()) b->isVisible = !quiz;
    if (auto b = backButton_.lock()) b->isVisible = quiz;
}

// The reference points at the bar's own member, so the next recomputation changes what the caller
// sees.
const RankValues& TopBar::getRankValues() {
    values_ = currentRankValues(game_);
    return values_;
}

void TopBar::updateRankBar() {
    getRankValues();
    if (rankBar_) rankBar_->update(values_);
}

void TopBar::showRankBar() {
    if (rankBar_) rankBar_->show();
}

void TopBar::hideRankBar() {
    if (rankBar_) rankBar_->hide();
}

// The bar has to be owned by a shared pointer before build() runs, since its listeners take weak
// handles to it.
NodePtr createTopBar(Game& game) {
    auto bar = std::make_shared<TopBar>(game);
    bar->build();
    // The bar shows no stock counter.
    if (game.db) game.db->hooks().setCoins = [] {};
    NodeRef ref = bar;
    // A weak handle keeps the registry from holding the bar alive. A newer bar replaces the entry,
    // as the key is fixed.
    game.languageChangeFunctions["logo"] = [ref] {
        if (auto b = std::static_pointer_cast<TopBar>(ref.lock())) b->createLogo();
    };
    return bar;
}

// A removed bar can still be held by someone, so removal is checked as well. The plain pointer
// does not keep the bar alive: use it at once and do not store it.
TopBar* topBar(Game& game) {
    auto bar = game.mg.bar.lock();
    if (!bar || bar->isRemoved()) return nullptr;
    return dynamic_cast<TopBar*>(bar.get());
}

void setMode(Game& game, SlideType mode) {
    if (TopBar* b = topBar(game)) b->setMode(mode);
}
void showCloseButton(Game& game) {
    if (TopBar* b = topBar(game)) b->showCloseButton();
}
void hideCloseButton(Game& game) {
    if (TopBar* b = topBar(game)) b->hideCloseButton();
}
void updateRankBar(Game& game) {
    if (TopBar* b = topBar(game)) b->updateRankBar();
}
void showRankBar(Game& game) {
    if (TopBar* b = topBar(game)) b->showRankBar();
}
void hideRankBar(Game& game) {
    if (TopBar* b = topBar(game)) b->hideRankBar();
}

bool overlayOpen(Game& game) {
    return game.options.infoShown || game.options.coinsAlertShown;
}

// The slot is claimed before the close button appears. The game keeps a weak handle only, so the
// caller has to put the overlay into a layer that owns it.
bool openInfoOverlay(Game& game, const std::shared_ptr<Overlay>& overlay) {
    if (overlayOpen(game) || !overlay) return false;
    endTransientMessages(game);
    game.options.infoShown = true;
    game.sgInfo = overlay;
    showCloseButton(game);
    return true;
}

// The overlay is checked for null but not stored here; coinsAlert() later finds it among the
// children of its layer.
bool openCoinsAlertOverlay(Game& game, const std::shared_ptr<Overlay>& overlay) {
    if (overlayOpen(game) || !overlay) return false;
    endTransientMessages(game);
    game.options.coinsAlertShown = true;
    showCloseButton(game);
    return true;
}

void releaseInfoOverlay(Game& game) {
    endTransientMessages(game);
    game.options.infoShown = false;
    game.sgInfo.reset();
    hideCloseButton(game);
}

void releaseCoinsAlertOverlay(Game& game) {
    endTransientMessages(game);
    game.options.coinsAlertShown = false;
    hideCloseButton(game);
}

// Returns the first overlay in the layer that is not removed, and only while the flag is set, so
// one left over after its release is not reported.
std::shared_ptr<Overlay> coinsAlert(Game& game) {
    // The hints menu is the overlay that lives in its own layer.
    auto pg = game.pg.lock();
    if (!pg || !game.options.coinsAlertShown) return nullptr;
    for (const NodePtr& c : pg->children())
        if (auto o = std::dynamic_pointer_cast<Overlay>(c); o && !o->isRemoved()) return o;
    return nullptr;
}

// The local shared pointers keep each overlay alive while its own close function takes it off the
// screen. Either one may be absent.
void closeOpenOverlays(Game& game) {
    if (auto alert = coinsAlert(game); alert && alert->close) alert->close();
    auto info = std::dynamic_pointer_cast<Overlay>(game.sgInfo.lock());
    if (info && info->close) info->close();
}

}  // namespace kb
