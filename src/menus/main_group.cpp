#include "menus/main_group.h"

#include "core/game.h"
#include "core/seams.h"
#include "menus/desktop_keys.h"
#include "menus/main_menu.h"
#include "play/top_bar.h"
#include "storage/player_store.h"

namespace kb {

void gameMain(Game& game) {
    if (auto old = game.mg.group.lock()) old->removeSelf();
    if (auto oldBar = game.mg.bar.lock()) oldBar->removeSelf();
    game.mg = MainGroup{};
    auto sg = game.sg.lock();
    auto tg = game.tg.lock();
    if (!sg || !tg) return;
    NodePtr mg = newGroup(sg.get());
    mg->name = "mg";
    game.mg.group = mg;

    NodePtr bar = createTopBar(game);
    if (bar) {
        tg->insert(bar);
        if (!game.device.isTall) bar->yScale = game.options.tables().regularIphoneScale;
        game.mg.bar = bar;
        // The desktop keys live on the top bar, so they go with it at the next rebuild.
        installDesktopKeys(game, bar);
    }
    NodePtr menu = createMainMenu(game, false);
    if (menu) {
        mg->insert(menu);
        game.mg.main = menu;
    }
    game.options.currentSlideType = SlideType::mainMenu;
    // Every rebuild (start, language change, restart) ends a stale social session unless
    // the player has seen the social splash.
    if (!(game.db && game.db->isUnlocked("fbsplash_shown")))
        game.stage().root().after(1000, [&game] { fbLogout(game, true, "forcestart"); });
}

void reCreateMainMenu(Game& game) {
    auto mg = game.mg.group.lock();
    if (!mg) return;
    if (auto old = game.mg.main.lock()) old->removeSelf();
    NodePtr menu = createMainMenu(game, true);
    if (menu) {
        mg->insert(menu);
        game.mg.main = menu;
    }
}

}  // namespace kb
