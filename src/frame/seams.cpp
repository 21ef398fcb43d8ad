/*
 * Answers start-up and frame calls by printing a debug line through seam() and returning, so a
 * run's output shows which were reached and in what order. The login query answers without
 * printing, and the two screen builders return an empty named group made without a parent, which
 * the caller has to place.
 */
#include "frame/seams.h"

#include "frame/game.h"

namespace kb {

namespace {
void seam(Game& game, const std::string& what) {
    game.print("seam: " + what + " (not built yet)");
}
}  // namespace

void loadMoreGamesCarousel(Game& game) {
    seam(game, "more-games carousel");
}
void loadLanguageChoice(Game& game) {
    seam(game, "language choice");
}
void loadRatingPrompt(Game& game) {
    seam(game, "rating prompt");
}
void loadPromotions(Game& game) {
    seam(game, "remote configuration and promotions");
}
void loadAlertPromotions(Game& game) {
    seam(game, "alert promotions");
}
void loadSharing(Game& game) {
    seam(game, "sharing");
}
void loadPushRegistration(Game& game) {
    seam(game, "push registration");
}
void loadOnlineBonus(Game& game) {
    seam(game, "online bonus configuration");
}
void loadHintsMenu(Game& game) {
    seam(game, "hints menu");
}
void loadFacebook(Game& game) {
    seam(game, "social session");
}
void loadNotifications(Game& game) {
    seam(game, "notifications");
}

void displayPromo(Game& game) {
    seam(game, "displayPromo");
}
void showPromoAlert(Game& game) {
    seam(game, "showPromoAlert");
}
// `every` only goes into the text: 7 prints "seam: offerRating(7) (not built yet)", and nothing is
// counted here.
void offerRating(Game& game, int every) {
    seam(game, "offerRating(" + std::to_string(every) + ")");
}
void checkOnlineBonusCoins(Game& game) {
    seam(game, "checkOnlineBonusCoins");
}

// With a constant false, startGame schedules fbLogin whenever the stored "fb_loggedin" flag is
// set.
bool fbIsLoggedIn(Game&) {
    return false;
}
void fbLogin(Game& game, const std::string& source) {
    seam(game, "fbLogin " + source);
}
void fbLogout(Game& game, bool, const std::string& source) {
    seam(game, "fbLogout " + source);
}

NodePtr createTopBar(Game& game) {
    seam(game, "createTopBar");
    auto bar = newGroup();
    bar->name = "topbar";
    return bar;
}

NodePtr createMainMenu(Game& game, bool) {
    seam(game, "createMainMenu");
    auto menu = newGroup();
    menu->name = "mainmenu";
    return menu;
}

}  // namespace kb
