#pragma once

// Calls from the start-up sequence and the frame into subsystems that are still being built.
// Each is one small function under the name the game's design gives it; the subsystem that
// owns it replaces the body here with the real call (or moves the function into its folder).

#include <functional>
#include <optional>
#include <string>

#include "core/social_gateway.h"
#include "engine/node.h"

namespace kb {

struct Game;

// Engagement checks.
void displayPromo(Game& game);
void showPromoAlert(Game& game);
void offerRating(Game& game, int every);
void checkOnlineBonusCoins(Game& game);

// The social session.
bool fbIsLoggedIn(Game& game);
void fbLogin(Game& game, const std::string& source);
void fbLogout(Game& game, bool silent, const std::string& source);

// The question screen and the win panel.
// Opens the hints menu; `source` names the button that asked (for its events).
void showCoinsAlert(Game& game, const std::string& source);
// Opens the friends' scores screen; `source` names the screen that asked.
void getUsersFriendsList(Game& game, const std::string& source);
// Posts the player's score to the social network (only called while logged in).
void fbPostScore(Game& game, int score);
// Posts the story `action` with one object parameter (`parameter` = `objectUrl`).
void fbPostStory(Game& game, const std::string& action, const std::string& parameter,
                 const std::string& objectUrl);
// Posts `post`; `listener` gets whether it succeeded, on a later frame (failure when this run
// has no social gateway).
void fbPostMessage(Game& game, const FbPostMessage& post,
                   std::function<void(bool success)> listener);
// The online bonus configuration's count of open bonus actions (a number or a short text);
// nothing until that configuration exists.
std::optional<std::string> bonusActionsAvailable(Game& game);

// The main menu.
// The shop button: opens the hints menu through showCoinsAlert.
void showBuyMenu(Game& game, const std::string& source);
// The more-games carousel container for the main menu (empty until the carousel exists).
NodePtr createCarousel(Game& game);
// Social log-in asked for by a button; `listener` gets whether it succeeded, on a later frame
// (failure when this run has no social gateway).
void fbHelperLogin(Game& game, const std::string& id, std::function<void(bool success)> listener);

}  // namespace kb
