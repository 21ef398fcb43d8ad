#include "frame/startup.h"

#include "content/catalogue.h"
#include "content/lang.h"
#include "core/game.h"
#include "core/seams.h"
#include "frame/launch_splash.h"
#include "frame/store_setup.h"
#include "menus/hints_menu.h"
#include "menus/language_choice.h"
#include "menus/main_group.h"
#include "menus/main_menu.h"
#include "platform/atomic_file.h"
#include "play/top_bar.h"
#include "promo/carousel.h"
#include "promo/online_bonus.h"
#include "promo/promo_load.h"
#include "push/push_registration.h"
#include "push/reminders.h"
#include "social/fb_helper.h"
#include "social/friends_scores.h"
#include "social/sharing.h"
#include "storage/player_store.h"
#include "storage/property_bag.h"
#include "toolkit/effects.h"
#include "toolkit/sound.h"
#include "tools/content_tools.h"

namespace kb {

namespace {

// Background and the three layers, bottom to top, in creation order.
void createLayers(Game& game) {
    Node& root = game.stage().root();
    const double w = game.stage().canvasWidth(), h = game.stage().canvasHeight();
    NodePtr bg = newImageRect(game.res(), &root, "images/bgr.png", w, h);
    if (!bg) {
        // Without its picture the background is still a calm fill, never a black hole.
        bg = newRect(&root, 0, 0, w, h);
        bg->tint = Color::rgb(255, 214, 102);
    }
    bg->x = w / 2, bg->y = h / 2;
    bg->name = "background";
    game.background = bg;
    for (const char* name : {"sg", "pg", "tg"}) {
        NodePtr layer = newGroup(&root);
        layer->name = name;
        if (std::string(name) == "sg") game.sg = layer;
        if (std::string(name) == "pg") game.pg = layer;
        if (std::string(name) == "tg") game.tg = layer;
    }
}

// The icon's badge, which reminders raise, is cleared whenever the game is in front.
void clearBadge(Game& game) {
    game.services.switches.badgeNumber = 0;
    if (game.services.notifications) game.services.notifications->setBadgeNumber(0);
}

}  // namespace

std::unique_ptr<Game> createGame(Runtime& rt) {
    auto game = std::make_unique<Game>(rt);
    game->services.files = std::make_shared<FileWriter>();
    game->lang = std::make_shared<Lang>();
    game->catalogue = std::make_shared<Catalogue>();
    game->screens.createMainMenu = [](Game& g, bool keepMode) {
        return createMainMenu(g, keepMode);
    };
    game->screens.playNextPuzzle = [](Game& g) { goToNextPuzzle(g); };
    // The focused control's label goes to assistive technology as the focus moves.
    game->stage().keyFocus().onFocusLabel = [&rt](const std::string& label) { rt.announce(label); };
    return game;
}

bool startGame(Game& game, std::string* error, const StartupTrace& trace) {
    auto mark = [&trace](const char* step) {
        if (trace) trace(step);
    };
    // 2. The screen must neither dim nor lock while the game runs.
    game.services.switches.idleTimerEnabled = false;
    // 3–4. Layers and device profile.
    createLayers(game);
    mark("layers");
    game.device = computeDeviceProfile(game.deviceInfo, game.stage().canvasWidth(),
                                       game.stage().canvasHeight());
    // 21–22, brought forward: the launch image covers everything built after it for its first
    // 600 ms, so it can be on screen before the texts, the store and the catalogue load. It
    // must be in that first frame itself; what it covers is decoded later.
    // The browser page shows its own loading bar until the game runs; a launch image after it
    // would only hide the menu longer.
#ifndef __EMSCRIPTEN__
    const bool deferring = game.res().deferDecoding();
    game.res().setDeferDecoding(false);
    showLaunchSplash(game);
    mark("launch-decoded");
    game.res().setDeferDecoding(deferring);
    if (!game.rt.headless()) {
        game.rt.presentIfChanged();
        mark("launch-image");
    }
#endif
    // 5. The settings file comes first: the language choice reads it.
    // A kill during an earlier run's save can leave a temporary file; nothing may be writing
    // while they are swept.
    if (game.services.files) game.services.files->drain();
    removeStaleTemporaryFiles(game.paths.documents);
    removeStaleTemporaryFiles(game.paths.temporary);
    game.propertyBag = std::make_shared<PropertyBag>();
    game.propertyBag->init(game.paths.documents, game.services.files);
    // 6. Interface texts and language.
    loadTexts(game);
    mark("texts");
    // 7. The settings table.
    fillOptions(game.options, game.options.tables().releaseBuild, game.device, game.settings);
    // The only links besides web links the game opens, all built from the settings just read:
    // the social page and account in their apps, and the store's review page.
    if (UrlOpener* urls = game.services.urls.get()) {
        const OptionsTables& o = game.options.tables();
        urls->allowAppLink(facebookProfileAppLink(o.fbPageId));
        urls->allowAppLink(instagramUserAppLink(o.instagramUsername));
        urls->allowAppLink(o.rateLink);
    }
    // 8. Ambient audio mixing needs no session properties on the desktop.
    // 9. Debug output: the release build prints nothing (see Game::print).
    // 10. Analytics.
    if (game.services.analytics) game.services.analytics->init(game.options.tables().analyticsID);
    // 11. Modules, in their fixed order; sound first, with the stored switch.
    loadSound(game);
    loadReducedMotion(game);
    loadMoreGamesCarousel(game);
    loadLanguageChoice(game);
    loadRatingPrompt(game);
    loadPromotions(game);
    loadAlertPromotions(game);
    loadSharing(game);
    if (!game.device.isAndroid) loadPushRegistration(game);
    openPlayerStore(game);
    mark("store");
    loadOnlineBonus(game);
    loadHintsMenu(game);
    if (!game.options.tables().releaseBuild) loadContentTools(game);
    // 12.
    loadFacebook(game);
    loadFriendsScores(game);
    loadNotifications(game);
    // 13. Engagement checks on a device; the simulator is silent.
    // The start-up sequence's own timers belong to no node: they use the clock directly.
    Scheduler& timer = game.stage().scheduler();
    if (!game.deviceInfo.isSimulator) {
        displayPromo(game);
        showPromoAlert(game);
        timer.after(400, [&game] { offerRating(game, 7); });
    } else {
        game.rt.audio().setMasterVolume(0);
        timer.setReplaceElastic(true);
    }
    timer.after(500, [&game] { checkOnlineBonusCoins(game); });
    // 14. Status bar.
    game.services.switches.statusBar = game.device.isIos7 ? "translucent" : "hidden";
    // 15. Play settings that depend on the store (the stock is read from it when asked).
    game.options.startUpTables().letterKeyboardAmount = 14;
    game.options.startUpTables().regularIphoneScale = 568.0 / 480.0;
    game.options.currentCategory = "arcade";
    // 16. Catalogue and level ends. Without them every category would look empty, and a
    // completed-category screen would offer to overwrite the player's position.
    std::string contentError;
    if (!loadCatalogue(game, contentError)) {
        if (error) {
            *error = "Kellaby cannot start: its puzzle content is damaged (" + contentError +
                     "). Reinstalling the game repairs it; your progress is kept.";
        }
        return false;
    }
    mark("catalogue");
    // 17.
    gameMain(game);
    mark("main-menu");
    // 18. Restore a social session that was logged in last time.
    if (storeFlag(game, "fb_loggedin") && !fbIsLoggedIn(game))
        timer.after(1000, [&game] { fbLogin(game, "restartlogin"); });
    // 19.
    if (!game.deviceInfo.isSimulator) timer.after(100, [&game] { playStartSound(game); });
    // 20. System events are routed here by the driver; the badge starts cleared.
    clearBadge(game);
    // 21–22. The launch image is up already (above); the test label goes over it.
    game.res().setDeferDecoding(false);
    if (!game.options.tables().releaseBuild) showTestLabel(game);
    mark("done");
    return true;
}

bool startTools(Game& game, std::string* error) {
    game.device = computeDeviceProfile(game.deviceInfo, game.stage().canvasWidth(),
                                       game.stage().canvasHeight());
    // No settings file: the texts start in the device's language and nothing is stored.
    loadTexts(game);
    fillOptions(game.options, game.options.tables().releaseBuild, game.device, game.settings);
    std::string contentError;
    if (!loadCatalogue(game, contentError)) {
        if (error) *error = "the puzzle content is damaged (" + contentError + ")";
        return false;
    }
    return true;
}

void onSystemEvent(Game& game, const std::string& type) {
    Options& o = game.options;
    if (type == "applicationSuspend") {
        // A phone may end a game in the background without a word, or lose its power there:
        // what it wrote, files and store, must be on disk before it goes.
        if (game.services.files) game.services.files->drain();
        if (game.db) game.db->sync();
        o.suspendedTime = game.nowSeconds();
        o.hasSuspendedTime = true;
        o.pushItWasSuspended = true;
    } else if (type == "applicationResume") {
        // The online bonus configuration checks on every resume, behind its own throttle.
        checkOnlineBonusCoins(game);
        o.resumeTime = game.nowSeconds();
        // A resume without a recorded suspension counts as no suspension at all.
        o.wasSuspendedTime = o.hasSuspendedTime ? o.resumeTime - o.suspendedTime : 0;
        if (o.hasSuspendedTime && o.wasSuspendedTime > o.tables().neededSuspensionTime) {
            displayPromo(game);
            showPromoAlert(game);
            if (game.features.refreshCarousel) game.features.refreshCarousel(game);
            Scheduler& timer = game.stage().scheduler();
            timer.after(100, [&game] { offerRating(game, 7); });
            timer.after(2000, [&game] { game.options.pushItWasSuspended = false; });
        }
    }
    clearBadge(game);
}

}  // namespace kb
