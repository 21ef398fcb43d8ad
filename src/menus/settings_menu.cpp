/*
 * Puts the settings on the screen as an overlay and carries each choice through to the options,
 * the store and the menus behind it. createSettingsMenu() makes the menu, inserts it and only then
 * builds it, since the callbacks hold weak references to the shared menu. The sound, language and
 * motion groups are removed and built anew when their state changes, so each shows the value in
 * force at that moment. A language change or a restart goes further: it rebuilds the main group,
 * closes this menu and opens a fresh one.
 */
#include "menus/settings_menu.h"

#include <algorithm>

#include "content/lang.h"
#include "core/game.h"
#include "core/seams.h"
#include "menus/language_choice.h"
#include "menus/main_group.h"
#include "menus/main_menu.h"
#include "storage/player_store.h"
#include "storage/property_bag.h"
#include "toolkit/buttons.h"
#include "toolkit/effects.h"
#include "toolkit/modal_queue.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"

namespace kb {

namespace {
constexpr double kButtonH = 60;
constexpr double kShadowH = 8;
// A menu button's full height: the bar and the shadow image under it.
constexpr double kFullH = kButtonH + kShadowH;

// The stored sound choice: true or false as stored, anything else counts as on. Reading with
// a default stores "true" once, so later openings find the key and never rewrite the file.
bool storedSound(Game& game) {
    // Without a property bag nothing can be read, and sound counts as on.
    if (!game.propertyBag) return true;
    auto v = game.propertyBag->getProperty("sound", true);
    // A null `v` and a value that is not a boolean both become nullopt and fall through to true; a
    // stored false comes back as false.
    if (auto b = v ? v->boolean() : std::nullopt) return *b;
    return true;
}

// The grey is black at a low alpha, so it blends with whatever lies behind it. The node is
// returned so that the caller can name, move or scale it.
NodePtr greyText(Game& game, Node* parent, const std::string& text, double x, double y, double size,
                 double alpha) {
    auto t = newText(game.res(), parent, text, x, y, game.options.tables().headlineFont, size);
    t->tint = Color::rgb(0, 0, 0);
    t->alpha = alpha;
    return t;
}
}  // namespace

SettingsMenu::SettingsMenu(Game& game) : game_(game) {
    name = "settingsmenu";
}

// Needs a menu that a shared pointer already owns, as the callbacks are fed from weak_from_this().
// The headline is corrected only once the group titles exist, and the motion line comes last
// because its place follows from the sound label and the buttons.
void SettingsMenu::build() {
    Game& game = game_;
    const double sw = game.device.sw, sh = game.device.sh;
    if (NodePtr plate = createTouchCancelPlate(game)) {
        insert(plate);
        plate->alpha = 1;
        plate->name = "settingsmenu.plate";
    }
    auto head = newText(game.res(), this, game.lang->get("settings_headline"), sw / 2, 140,
                        game.options.tables().headlineFont, 42);
    head->tint = Color{0, 0, 0, 100};
    scaleToBox(head.get(), 224, std::nullopt);
    head->name = "settingsmenu.headline";

    buildSoundSwitch();
    buildLanguageGroup();
    // The headline's descenders would touch the group titles just below it: where the line
    // boxes meet, it rises just enough for its own to end where theirs begin.
    double titlesTop = head->y + head->height() / 2;
    // Suppose the headline is 50 high at y 140, ending at 165, and a title is 34 high at y 170,
    // starting at 153: the headline moves to 153 - 25 = 128. Without an overlap titlesTop stays
    // the headline's own lower edge, and it keeps its 140.
    for (const NodeRef& ref : {soundGroup_, languageGroup_})
        if (auto grp = ref.lock())
            for (const auto& c : grp->children())
                if (c->name == grp->name + ".title")
                    titlesTop = std::min(titlesTop, grp->y + c->y - c->height() / 2);
    head->y = std::min(head->y, titlesTop - head->height() / 2);

    NodeRef self = weak_from_this();
    auto me = [self] { return std::static_pointer_cast<SettingsMenu>(self.lock()); };

    NiceBtnOptions r;
    r.type = "cancel";
    r.fillColor = Color::rgb(210, 75, 75);
    r.txt = game.lang->get("restart_level");
    r.h = kButtonH;
    r.func = [me] {
        if (auto m = me()) m->askRestart();
    };
    // With kFullH at 68 the centre lands at sh - 34 + 8 = sh - 26. The button then spans sh - 60
    // to sh + 8, which leaves just the 60 points of the bar on the screen.
    if (NodePtr restart = createNiceBtn(game, r)) {
        insert(restart);
        restart->name = "settingsmenu.restart";
        restart->x = sw / 2;
        // The shadow runs off the bottom of the screen.
        restart->y = sh - kFullH / 2 + kShadowH;
    }

    NiceBtnOptions l;
    l.type = "facebook";
    l.fillColor = Color::rgb(65, 155, 220);
    l.txt = game.lang->get("fb_logoutbutton");
    l.h = kButtonH;
    l.func = [me] {
        if (auto m = me()) m->logOut();
    };
    if (NodePtr out = createNiceBtn(game, l)) {
        insert(out);
        out->name = "settingsmenu.logout";
        out->x = sw / 2;
        // This comes to sh - 86, one bar height above the restart button: the bar ends at sh - 60,
        // where the other begins, and the 8 points of shadow overlap it.
        out->y = sh - kFullH / 2 + kShadowH - (kFullH - kShadowH);
        // The button is made in either case and merely hidden while not connected, the same two
        // settings logOut() uses later.
        if (!isConnected(game)) {
            out->alpha = 0;
            out->isVisible = false;
        }
        logoutButton_ = out;
    }

    // The reduced-motion line sits midway between the sound label and the highest button.
    double soundBottom = 341;
    if (auto grp = soundGroup_.lock())
        if (auto lab = soundLabel_.lock()) soundBottom = grp->y + lab->y + lab->height() / 2;
    // The visible top of the restart bar, sh - 60, or of the log-out bar, sh - 120, when
    // connected. On a screen 480 high with the log-out button and a sound label ending at 344, the
    // line goes to (344 + 360) / 2 = 352.
    double buttonsTop = sh - kFullH + kShadowH;
    if (isConnected(game)) buttonsTop -= kFullH - kShadowH;
    motionY_ = (soundBottom + buttonsTop) / 2;
    buildMotionSwitch();

    // Holds the menu weakly because the function is stored in the menu itself; a shared pointer
    // here would keep it alive for good. The locked `m` lets the menu outlast its own removal
    // until the overlay is released.
    close = [self, &game] {
        auto m = self.lock();
        if (!m) return;
        m->removeSelf();
        releaseInfoOverlay(game);
    };
}

// Replaces the whole group and reloads soundStatus from the store, so a change has to be stored
// before this is called.
void SettingsMenu::buildSoundSwitch() {
    Game& game = game_;
    if (auto old = soundGroup_.lock()) old->removeSelf();
    game.options.soundStatus = storedSound(game);
    NodePtr g = newGroup(this);
    g->name = "settingsmenu.sound";
    g->x = 100, g->y = 170;
    soundGroup_ = g;
    greyText(game, g.get(), game.lang->get("settings_hl_sound"), 0, 0, 28, 0.6)->name =
        "settingsmenu.sound.title";

    NodeRef self = weak_from_this();
    auto rebuildState = [self, &game] {
        auto m = std::static_pointer_cast<SettingsMenu>(self.lock());
        auto grp = m ? m->soundGroup_.lock() : nullptr;
        if (!grp) return;
        if (auto old = m->soundImage_.lock()) old->removeSelf();
        if (auto old = m->soundLabel_.lock()) old->removeSelf();
        const bool on = game.options.soundStatus;
        NodePtr img = newImageRect(
            game.res(), grp.get(),
            on ? "images/settings_sound_on.png" : "images/settings_sound_off.png", 100, 100);
        // When the image can't be loaded, a square of the same size stands in, green for on and
        // red for off, and takes the same listener.
        if (!img) {
            img = newRect(grp.get(), 0, 0, 100, 100);
            img->tint = on ? Color::rgb(95, 225, 115) : Color::rgb(210, 75, 75);
        }
        img->y = 100;
        img->name = "settingsmenu.sound.switch";
        NodeRef iref = img;
        img->isFocusable = true;
        img->focusLabel = game.lang->get("settings_hl_sound") + " " +
                          game.lang->get(on ? "settings_on_sound" : "settings_off_sound");
        // A touch pushes the picture down 4 points, and whatever phase follows puts it back at
        // 100. On release toggleSound() removes this very image, so the locked `i` keeps it alive
        // until the listener returns.
        img->setTouchListener([self, iref](const TouchEvent& e) {
            auto i = iref.lock();
            if (!i) return true;
            i->y = e.phase == TouchPhase::Began ? 104 : 100;
            if (e.phase == TouchPhase::Ended)
                if (auto mm = std::static_pointer_cast<SettingsMenu>(self.lock()))
                    mm->toggleSound();
            return true;
        });
        m->soundImage_ = img;
        NodePtr label = greyText(game, grp.get(),
                                 game.lang->get(on ? "settings_on_sound" : "settings_off_sound"), 0,
                                 160, 22, 0.4);
        label->name = "settingsmenu.sound.label";
        m->soundLabel_ = label;
    };
    rebuildState();
}

void SettingsMenu::toggleSound() {
    Game& game = game_;
    game.options.soundStatus = !game.options.soundStatus;
    if (game.propertyBag) game.propertyBag->setProperty("sound", game.options.soundStatus);
    // Rebuild from the stored value, which now holds the new state.
    buildSoundSwitch();
    playFX(game, "pop_effect");
}

void SettingsMenu::buildMotionSwitch() {
    Game& game = game_;
    if (auto old = motionGroup_.lock()) old->removeSelf();
    NodePtr g = newGroup(this);
    g->name = "settingsmenu.motion";
    g->x = game.device.sw / 2, g->y = motionY_;
    motionGroup_ = g;
    // One line, "title  state", so it fits between the sound switch and the buttons even on
    // the short screen with the log-out button showing.
    auto title = greyText(game, g.get(), game.lang->get("settings_hl_motion"), 0, 0, 22, 0.6);
    title->name = "settingsmenu.motion.title";
    const bool on = game.options.reducedMotion;
    auto label =
        greyText(game, g.get(), game.lang->get(on ? "settings_on_sound" : "settings_off_sound"), 0,
                 0, 22, 0.4);
    label->name = "settingsmenu.motion.label";
    constexpr double kGap = 10, kMaxW = 280;
    // Centres title, gap and label as one line on the group's origin. With widths 120 and 40 the
    // total is 170, the title goes to -25 and the label to 65, leaving 10 points between their
    // edges.
    const double tw = title->width(), lw = label->width(), total = tw + kGap + lw;
    title->x = -total / 2 + tw / 2;
    label->x = total / 2 - lw / 2;
    // Positions and scales shrink by one factor, so the line stays centred and keeps its
    // proportions. A total of 350 gives 0.8, and the line then reaches from -140 to 140.
    if (total > kMaxW) {
        title->x *= kMaxW / total, label->x *= kMaxW / total;
        title->xScale = title->yScale = label->xScale = label->yScale = kMaxW / total;
    }
    // The whole line is the switch.
    NodePtr hit = newRect(g.get(), 0, 0, kMaxW, 40);
    hit->name = "settingsmenu.motion.switch";
    hit->alpha = 0;
    // At alpha 0 the rectangle is unseen; this flag lets it take touches all the same.
    hit->isHitTestable = true;
    NodeRef self = weak_from_this();
    hit->isFocusable = true;
    hit->focusLabel = game.lang->get("settings_hl_motion") + " " +
                      game.lang->get(on ? "settings_on_sound" : "settings_off_sound");
    hit->setTouchListener([self](const TouchEvent& e) {
        if (e.phase == TouchPhase::Ended)
            if (auto m = std::static_pointer_cast<SettingsMenu>(self.lock())) m->toggleMotion();
        return true;
    });
}

// The new setting goes in first, because buildMotionSwitch() reads it back from the options for
// its label.
void SettingsMenu::toggleMotion() {
    setReducedMotion(game_, !game_.options.reducedMotion);
    buildMotionSwitch();
    playFX(game_, "pop_effect");
}

void SettingsMenu::buildLanguageGroup() {
    Game& game = game_;
    if (auto old = languageGroup_.lock()) old->removeSelf();
    NodePtr g = newGroup(this);
    g->name = "settingsmenu.language";
    g->x = 220, g->y = 170;
    languageGroup_ = g;
    greyText(game, g.get(), game.lang->get("settings_hl_language"), 0, 0, 28, 0.6)->name =
        "settingsmenu.language.title";

    NodeRef self = weak_from_this();
    LanguageButtonOptions o;
    o.xWidth = o.yHeight = 100;
    o.xPos = 50;
    o.yPos = 50;  // drawn 2 points higher: top-right corner at (50, 48)
    // Keeps the button at 100 points on an iPad too, where the default of 0.5 would halve it.
    o.ipadScale = 1;
    o.flagsonrow = 4;
    o.func = [self] {
        if (auto m = std::static_pointer_cast<SettingsMenu>(self.lock())) m->afterLanguageChange();
    };
    if (auto button = createLanguageButton(game, o)) g->insert(button);
    greyText(game, g.get(), game.lang->get("settings_current_language"), 0, 160, 22, 0.4)->name =
        "settingsmenu.language.label";
}

// gameMain() puts a new main group into the layer this menu already sits in, so the menu is closed
// and opened again to be inserted after it. close() has to come before createSettingsMenu(), which
// does nothing while an overlay is open.
void SettingsMenu::afterLanguageChange() {
    Game& game = game_;
    gameMain(game);
    buildLanguageGroup();
    if (close) close();
    createSettingsMenu(game, true);
}

// Button indexes count from 1 in list order: 1 confirms and 2 cancels. Any answer other than 1
// leaves the scores as they are.
void SettingsMenu::askRestart() {
    Game& game = game_;
    NodeRef self = weak_from_this();
    AlertRequest a;
    a.title = game.lang->get("restart_warning_headline");
    a.message = game.lang->get("restart_warning_text");
    a.buttons = {game.lang->get("restart_warning_ok"), game.lang->get("restart_warning_cancel")};
    // Return must never wipe the progress: Cancel is the default.
    a.safeButton = 2;
    a.onComplete = [self](int index) {
        auto m = std::static_pointer_cast<SettingsMenu>(self.lock());
        // The menu may have been closed while the alert was up; then nothing happens.
        if (index == 1 && m && !m->isRemoved()) m->restart();
    };
    queueAlert(game, std::move(a));
}

void SettingsMenu::restart() {
    Game& game = game_;
    playFX(game, "photo_flick");
    // Scores are zeroed before gameMain(), since the main menu reads the stored score for its play
    // button while it is being built.
    if (game.db)
        for (const std::string& category : game.options.tables().categories)
            game.db->updateScore(category, 0, true);
    gameMain(game);
    if (close) close();
    createSettingsMenu(game, true);
}

void SettingsMenu::logOut() {
    Game& game = game_;
    // isConnected() looks at this flag as well as at the session, so both are handled before the
    // main menu is rebuilt and picks its buttons by that answer.
    if (game.db) game.db->lock("fb_loggedin");
    fbLogout(game, false, "settings");
    reCreateMainMenu(game);
    if (auto b = logoutButton_.lock()) {
        b->alpha = 0;
        b->isVisible = false;
    }
}

void createSettingsMenu(Game& game, bool reopened) {
    if (overlayOpen(game)) return;
    auto sg = game.sg.lock();
    if (!sg) return;
    playFX(game, "pop_effect");
    auto menu = std::make_shared<SettingsMenu>(game);
    // Above the main menu, below the top bar (which lives in its own layer).
    sg->insert(menu);
    // Building sets `close`, so the menu is complete, with a way to close it, when
    // openInfoOverlay() receives it.
    menu->build();
    openInfoOverlay(game, menu);
    if (!reopened) animateAlpha(game, menu.get(), 200, 1, 0);
}

}  // namespace kb
