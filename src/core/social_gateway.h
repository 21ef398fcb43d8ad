#pragma once

// The social gateway as the screens see it. The social layer provides it (`fbHelper`); the
// screens below that layer reach it through the game context.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace kb {

// What an operation hands its listener.
struct FbResult {
    bool success = false;
    bool isError = false;  // a failed operation (the score post marks `error` instead)
    bool error = false;
    std::string errorMessage;
    std::string id;       // the new story's or post's id
    int scorePosted = 0;  // the score a successful score post sent
    nlohmann::json data;  // the decoded answer ("me", the friends' score list)
};
using FbListener = std::function<void(const FbResult&)>;

// A message post of the win panel's share buttons and the bonus actions.
struct FbPostMessage {
    std::string id;  // analytics id: "sharerank", "shareprogress", "bonuscoinsstatus", …
    std::string message, caption, linkURL;
    bool showUI = true;
};

class SocialGateway {
  public:
    virtual ~SocialGateway() = default;
    // Whether this run is logged in (`logged`).
    virtual bool logged() const = 0;
    virtual void login(const std::string& id, FbListener listener) = 0;
    virtual void logOut(const std::string& source, bool silent) = 0;
    virtual void postScore(int score, FbListener listener) = 0;
    virtual void postStory(const std::string& action,
                           const std::vector<std::pair<std::string, std::string>>& params,
                           FbListener listener) = 0;
    virtual void postMessage(const FbPostMessage& post, FbListener listener) = 0;
    virtual void openFeedDialog(const std::string& message, const std::string& linkURL,
                                const std::string& id, FbListener listener) = 0;
    virtual void getFriendScores(bool downloadFriendPictures, const std::string& id,
                                 FbListener listener) = 0;
};

}  // namespace kb
