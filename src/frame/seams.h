#pragma once

// Calls from the start-up sequence and the frame into subsystems that are still being built.
// Each is one small function under the name the game's design gives it; the subsystem that
// owns it replaces the body here with the real call (or moves the function into its folder).

#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

// Module loading during start-up, in start-up order.
void loadMoreGamesCarousel(Game& game);
void loadLanguageChoice(Game& game);
void loadRatingPrompt(Game& game);
void loadPromotions(Game& game);
void loadAlertPromotions(Game& game);
void loadSharing(Game& game);
void loadPushRegistration(Game& game);
void loadOnlineBonus(Game& game);
void loadHintsMenu(Game& game);
void loadFacebook(Game& game);
void loadNotifications(Game& game);

// Engagement checks.
void displayPromo(Game& game);
void showPromoAlert(Game& game);
void offerRating(Game& game, int every);
void checkOnlineBonusCoins(Game& game);

// The social session.
bool fbIsLoggedIn(Game& game);
void fbLogin(Game& game, const std::string& source);
void fbLogout(Game& game, bool silent, const std::string& source);

// Screens.
NodePtr createTopBar(Game& game);
NodePtr createMainMenu(Game& game, bool keepMode);

}  // namespace kb
