#pragma once

// The friends' scores screen: the scores the player and the player's friends reached, each row
// with a picture, the name, the rank name the score earns and the score, and a button that
// invites more friends. It opens from the top bar's trophy and the win panel, fetches the list
// through the social gateway (logging in on the way) and is closed by the bar's close button.

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/node.h"
#include "play/top_bar.h"

namespace kb {

struct Game;

// The rank number a score earns: 0 below the first threshold, otherwise the highest rank whose
// threshold (rank → score, ranks 1 to 20) the score reaches, walking up from rank 1 and stopping
// at the first threshold above it.
int rankForScore(const std::map<int, int>& rankLevels, long long score);

class FriendsScores : public Overlay {
  public:
    FriendsScores() { name = "friendsscores"; }
    NodeRef scroll, inviteText, inviteButton;
    int rows = 0;  // score rows shown
};

// Builds the screen from the score list `data` (entries with `user.id`, `user.name`, `score`
// and `user.isTheCurrentUser` on the player's own) in the order given, and claims the overlay
// slot. Returns nullptr, building nothing, while another overlay is open or there is no screen
// layer. Entries that are not objects get no row; a missing name or score shows empty and 0.
std::shared_ptr<FriendsScores> createFriendsScores(Game& game, const nlohmann::json& data);

// What the trophy buttons call: shows the busy indicator, fetches the list with the friends'
// pictures (id `source` for the analytics events) and builds the screen when it arrives. A
// failed fetch only hides the busy indicator.
void fetchUsersFriendsList(Game& game, const std::string& source);

// Installs the screen as the game's getUsersFriendsList feature.
void loadFriendsScores(Game& game);

}  // namespace kb
