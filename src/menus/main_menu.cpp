#include "menus/main_menu.h"

#include <algorithm>
#include <map>

#include "content/catalogue.h"
#include "content/lang.h"
#include "core/game.h"
#include "core/seams.h"
#include "menus/main_group.h"
#include "menus/settings_menu.h"
#include "play/category_view.h"
#include "play/photo_frames.h"
#include "play/slides.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "toolkit/buttons.h"
#include "toolkit/scaling.h"

namespace kb {

namespace {
// A name without an entry gets light grey.
Color fillFor(const std::string& button) {
    static const std::map<std::string, Color> fills = {
        {"play", Color::rgb(255, 165, 90)},
        {"facebook", Color::rgb(65, 155, 220)},
        {"shop", Color::rgb(55, 180, 90)},
        {"settings", Color::rgb(155, 155, 155)},
    };
    auto it = fills.find(button);
    return it == fills.end() ? Color::rgb(200, 200, 200) : it->second;
}
}  // namespace

// Unconnected on a tall screen, the centres are 24 + 76 - 1 = 99, then 175, 251 and 327. Connected
// there are three, from 68 + 76 - 1 = 143 to 295; the larger first offset keeps the shorter stack
// near the middle.
MainMenuLayout mainMenuLayout(bool connected, bool isTall) {
    MainMenuLayout l;
    if (connected) {
        l.buttons = {"play", "shop", "settings"};
        l.firstOffset = isTall ? 68 : 80;
    } else {
        l.buttons = {"play", "facebook", "shop", "settings"};
        l.firstOffset = isTall ? 24 : 38;
    }
    l.spacing = isTall ? 76 : 72;
    return l;
}

// Either sign is enough, so a stored flag counts even before this run has a session. Without a
// store the session alone decides.
bool isConnected(Game& game) {
    return fbIsLoggedIn(game) || (game.db && game.db->isUnlocked("fb_loggedin"));
}

MainMenu::MainMenu(Game& game) : Node(Kind::Group), game_(game) {
    name = "mainmenu";
}

void MainMenu::press(const std::string& button) {
    if (buttonsPressed) return;
    Game& game = game_;
    if (button == "play") {
        auto mg = game.mg.group.lock();
        if (!mg) return;
        // Set after the group check, so a failed play press leaves the menu usable.
        buttonsPressed = true;
        // Changed before the slide starts, so a log-in answer that arrives meanwhile doesn't
        // rebuild a menu the player has left.
        game.options.currentSlideType = SlideType::quiz;
        auto cat = showCategory(game, ShowCategoryOptions{"arcade"});
        mg->insert(cat);
        game.mg.cat = cat;
        animateSlides(game, shared_from_this(), cat, "left");
    } else if (button == "facebook") {
        // A second tap waits for the first one's outcome.
        if (loginInFlight) return;
        // Set before the call, so an answer given during the call itself still leaves it cleared.
        // Failure clears it too, and the player can try again.
        loginInFlight = true;
        NodeRef self = shared_from_this();
        fbHelperLogin(game, "mainmenu", [&game, self](bool success) {
            if (auto menu = self.lock()) static_cast<MainMenu*>(menu.get())->loginInFlight = false;
            // A late answer rebuilds the menu only while the player is still looking at it.
            if (success && game.options.currentSlideType == SlideType::mainMenu)
                reCreateMainMenu(game);
        });
    } else if (button == "shop") {
        showBuyMenu(game, "mainmenubutton");
    } else if (button == "settings") {
        createSettingsMenu(game, false);
    }
}

void MainMenu::build(bool keepMode) {
    Game& game = game_;
    // Pending delayed sounds and repeating reminders of the previous screens go now.
    game.stage().transition().cancelAll();
    if (!keepMode) setMode(game, SlideType::mainMenu);

    const MainMenuLayout layout = mainMenuLayout(isConnected(game), game.device.isTall);
    std::vector<NodePtr> made;
    NodeRef self = weak_from_this();
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const std::string which = layout.buttons[i];
        NiceBtnOptions o;
        o.type = which;
        o.fillColor = fillFor(which);
        o.txt = game.lang->get("main_btn_" + which);
        o.func = [self, which] {
            if (auto m = std::static_pointer_cast<MainMenu>(self.lock())) m->press(which);
        };
        NodePtr b = createNiceBtn(game, o);
        if (!b) continue;
        insert(b);
        b->name = "mainmenu." + which;
        b->x = game.device.sw / 2;
        b->y = layout.firstOffset + layout.spacing * static_cast<double>(i + 1) - 1;
        made.push_back(b);

        if (which == "play") {
            // Over the icon, in the button's own colour.
            // The next puzzle to play; after the last one, the last one's number (the stored
            // score then points one past the end).
            long long next = game.db ? game.db->getScore("arcade") : 1;
            if (game.catalogue) {
                auto it = game.catalogue->contentMaster.find("arcade");
                if (it != game.catalogue->contentMaster.end() && !it->second.empty())
                    next = std::min<long long>(next, static_cast<long long>(it->second.size()));
            }
            auto num = newText(game.res(), b.get(), std::to_string(next), 32 - game.device.sw / 2,
                               0, game.options.tables().headlineFont, 26);
            num->tint = fillFor("play");
            num->name = "mainmenu.playnumber";
            scaleToBox(num.get(), 32, std::nullopt);
            // Its photos and the next ones' are asked for now, so play opens on them.
            wantPhotosFrom(game, "arcade", static_cast<int>(std::max<long long>(next, 1)), 3);
        }
    }
    // Each button lies above the one below it, so its shadow falls on that button.
    for (size_t i = made.size(); i-- > 0;) made[i]->toFront();

    if (NodePtr carousel = createCarousel(game)) insert(carousel);
}

// The menu must be in a shared_ptr before build() runs, or the weak reference its buttons take
// would be empty and their presses lost.
NodePtr createMainMenu(Game& game, bool keepMode) {
    auto menu = std::make_shared<MainMenu>(game);
    menu->build(keepMode);
    return menu;
}

void goToNextPuzzle(Game& game) {
    if (overlayOpen(game))
        if (TopBar* bar = topBar(game)) bar->pressButton("close");
    if (game.options.currentSlideType == SlideType::quiz) return;
    if (auto menu = std::dynamic_pointer_cast<MainMenu>(game.mg.main.lock());
        menu && !menu->isRemoved())
        menu->press("play");
}

}  // namespace kb
