#pragma once

// The game's one gateway to the social network (`fbHelper`): log-in and log-out, the friends'
// score list, the score and story posts, message posts and the invite dialog. Every operation
// opens the session first and makes its request once the session is open; an operation that
// needs the player's id logs in on its own first and then starts again, once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/social_gateway.h"
#include "platform/social_network.h"

namespace kb {

struct Game;

// Shows the post dialog for `post` (editing its message). The dialog calls one of the two, once:
// `send` posts the edited text; `closedWithoutPost` says the player closed it without posting.
// When none is installed, posts that ask for the dialog go out directly.
using PostDialogPresenter =
    std::function<void(const FbPostMessage& post, std::function<void(const std::string&)> send,
                       std::function<void()> closedWithoutPost)>;

class FbHelper final : public SocialGateway, public std::enable_shared_from_this<FbHelper> {
  public:
    FbHelper(Game& game, SocialNetwork& network);

    bool logged() const override { return logged_; }
    const std::string& userId() const { return userId_; }
    void login(const std::string& id, FbListener listener) override;
    void logOut(const std::string& source, bool silent) override;
    void postScore(int score, FbListener listener) override;
    void postStory(const std::string& action, const SocialParams& params,
                   FbListener listener) override;
    void postMessage(const FbPostMessage& post, FbListener listener) override;
    void openFeedDialog(const std::string& message, const std::string& linkURL,
                        const std::string& id, FbListener listener) override;
    void getFriendScores(bool downloadFriendPictures, const std::string& id,
                         FbListener listener) override;

    PostDialogPresenter postDialog;

    // The permissions every log-in asks for, in order.
    static const std::vector<std::string>& permissions();

  private:
    bool hasSession() const { return logged_ && !userId_.empty(); }
    void track(const std::string& action);
    void status(const std::string& key);
    // Clears the session after a failed log-in: event, status text (unless the player gave
    // it up), log-out.
    void loginFailed(const std::string& source);
    // The connecting line for a log-in the player asked for; its cancel gives the log-in up.
    void showConnecting();
    // Ends the session (memory, network, the running log-in, whose callers hear `why` as a
    // failure) and starts the next one, so answers to calls made before it no longer count.
    void endSession(const std::string& why);
    // Whether the session an operation began in has ended since: the operation's listener then
    // hears a failure (so a button waiting on it is freed) and the answer is ignored.
    bool endedSince(uint64_t session, const FbListener& listener) const;
    // Logs in for an operation that found no session, then runs `again`; a log-in that does
    // not end with the player's id tells `listener` instead.
    void internalLogin(std::function<void()> again, FbListener listener);
    // The me answer as a session: true when it names the player.
    bool acceptMe(const SocialAnswer& answer, nlohmann::json& me);
    void directPost(const FbPostMessage& post, FbListener listener);
    void postMessage(const FbPostMessage& post, FbListener listener, int attempt);
    void postScore(int score, FbListener listener, int attempt);
    void postStory(const std::string& action, const SocialParams& params, FbListener listener,
                   int attempt);
    void getFriendScores(bool pictures, const std::string& id, FbListener listener, int attempt);
    // Ends the running log-in: every caller that joined it hears `result`.
    void finishLogin(const FbResult& result);

    Game& game_;
    SocialNetwork& network_;
    bool logged_ = false;
    std::string userId_;
    // Counts the log-outs: every operation keeps the number it began with, and an answer that
    // arrives after a log-out can no longer open (or act on) the session that ended.
    uint64_t session_ = 0;
    // A log-in runs until its outcome arrives; a second call meanwhile joins it instead of
    // logging in (and asking for "me") again.
    bool loginRunning_ = false;
    bool cancelledByPlayer_ = false;  // the running log-in was given up from its line
    std::vector<FbListener> loginListeners_;
};

// Creates the game's gateway on the social network of its services (nothing without one), with
// the device log-in's panel and the post dialog.
void loadFacebook(Game& game);

}  // namespace kb
