/*
 * Runs the social network's log-in and the requests built on it: scores, stories, wall posts,
 * invitations and friends' scores. The network's own log-in is kept apart from the helper's
 * session, which opens only once a "me" answer has named the player. Requests note session_ when
 * they start and endSession raises it, so an answer from before a log-out is recognised as stale.
 * Score, story, message and friend-score calls that find no session log in through internalLogin
 * and run themselves once more. The network callbacks hold weak pointers, so a late answer does
 * nothing once the helper is gone.
 */
#include "social/fb_helper.h"

#include <memory>
#include <utility>

#include "content/lang.h"
#include "core/game.h"
#include "social/connecting_line.h"
#include "social/device_code_panel.h"
#include "social/friend_pictures.h"
#include "social/post_dialog.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/plates.h"

namespace kb {

namespace {

// Sets isError. A score that is refused or turned down sets `error` instead (see postScore), so a
// listener that handles both kinds has to know both fields.
FbResult failure(const std::string& text) {
    FbResult r;
    r.isError = true;
    r.errorMessage = text;
    return r;
}

// A caller may pass an empty listener; calling an empty std::function would throw, so results go
// out through here.
void tell(const FbListener& listener, const FbResult& result) {
    if (listener) listener(result);
}

// The text with white space trimmed at both ends.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    // The count includes both end characters: for " true\n" first is 1 and the last match is 4, so
    // 4 - 1 + 1 = 4 characters are kept.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of `name` in a form-encoded outcome ("request=12&to%5B0%5D=3"), still encoded.
std::string formValue(const std::string& form, const std::string& name) {
    // Walks the parts between the '&' signs. In the example above, "request" ends its first part
    // at index 10 and yields "12", while "to" finds nothing, because the name must be followed
    // directly by '='. A missing name and an empty value both give "".
    std::size_t start = 0;
    // With a trailing '&' start equals the size; substr still accepts that position and returns an
    // empty part, so `<=` is in range.
    while (start <= form.size()) {
        const auto end = form.find('&', start);
        const std::string part = form.substr(start, end == std::string::npos ? end : end - start);
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

}  // namespace

// Keeps references to both, so the game and the network must outlive the helper. It has to be
// owned by a shared_ptr, since its methods take weak_from_this for their callbacks.
FbHelper::FbHelper(Game& game, SocialNetwork& network) : game_(game), network_(network) {}

const std::vector<std::string>& FbHelper::permissions() {
    static const std::vector<std::string> list{"publish_actions", "user_games_activity",
                                               "friends_about_me", "friends_games_activity",
                                               "user_likes"};
    return list;
}

void FbHelper::track(const std::string& action) {
    trackEvent(game_, action, "fb");
}

// Without a language table the key itself is shown, so the message is not lost.
void FbHelper::status(const std::string& key) {
    showStatus(game_, game_.lang ? game_.lang->get(key) : key);
}

// Common end of a failed log-in. It closes the session as well, and through endSession the callers
// still waiting in loginListeners_ hear "loginFailed". Reading cancelledByPlayer_ also clears it,
// so one cancel silences one failure message and the next failure is announced again.
void FbHelper::loginFailed(const std::string& source) {
    track("loginFailed_" + (source.empty() ? std::string("general") : source));
    // A player who cancelled knows why; anyone else hears that the host was out of reach.
    if (!std::exchange(cancelledByPlayer_, false)) status("fb_loginFailed");
    endSession("loginFailed");
}

void FbHelper::showConnecting() {
    std::weak_ptr<FbHelper> self = weak_from_this();
    showConnectingLine(game_, [self] {
        auto me = self.lock();
        if (!me) return;
        // Must be set before cancelLogin, because the failure that follows reads it to decide
        // whether the player gets a message.
        me->cancelledByPlayer_ = true;
        hideConnectingLine(me->game_);
        // The network ends the log-in as failed, on a later frame.
        me->network_.cancelLogin();
    });
}

// Closes the session for a log-out and for a failed log-in alike. Callers still waiting on login()
// are told last, when the state is already reset, so a listener that asks for a new log-in starts
// from a clean slate.
void FbHelper::endSession(const std::string& why) {
    // Makes the callbacks already under way stale: one that noted 3 now compares it with 4 and
    // stops.
    ++session_;
    logged_ = false;
    userId_.clear();
    network_.logout();
    // The running log-in belonged to the session that ended; the next one starts afresh
    // instead of joining it.
    if (loginRunning_) finishLogin(failure(why));
}

// Called first in a callback, with the number noted when its request started. When it returns true
// the listener has already been told "logged out", so the callback must return without telling it
// again.
bool FbHelper::endedSince(uint64_t session, const FbListener& listener) const {
    if (session == session_) return false;
    game_.print("social: an answer from before the last log-out is ignored");
    tell(listener, failure("logged out"));
    return true;
}

// Opens the session from the answer to a "me" request and leaves the decoded answer in `me`. On
// false the session fields are untouched, and the caller has to report the failure.
bool FbHelper::acceptMe(const SocialAnswer& answer, nlohmann::json& me) {
    // The false turns exceptions off: text that is not JSON gives a discarded value, which then
    // fails the is_object test. The tests run from left to right, so the id is read as a string
    // only after it is known to be one.
    me = nlohmann::json::parse(answer.text, nullptr, false);
    // Only an answer that names the player opens the session.
    if (!me.is_object() || me.contains("error") || !me.contains("id") || !me["id"].is_string() ||
        me["id"].get<std::string>().empty())
        return false;
    logged_ = true;
    userId_ = me["id"];
    if (game_.db) game_.db->unlock("fb_loggedin");
    return true;
}

// Logs in to the network, asks for "me" and opens the session from the answer. One such log-in
// runs at a time, and its outcome goes to the listeners gathered in the meantime. `id` names the
// source in the tracked events, for example "login_success_menu" for "menu".
void FbHelper::login(const std::string& id, FbListener listener) {
    if (loginRunning_) {
        // A second tap while the first log-in is still out: it hears that one's outcome.
        game_.print("social: a log-in is running already; " + id + " waits for its outcome");
        loginListeners_.push_back(std::move(listener));
        return;
    }
    // Set before the network is asked, so a call made from here on joins this log-in.
    loginRunning_ = true;
    loginListeners_ = {std::move(listener)};
    track("login_" + id);
    std::weak_ptr<FbHelper> self = weak_from_this();
    const uint64_t session = session_;
    // A log-out meanwhile has told this log-in's callers already (endSession), so its late
    // answers are dropped here without a word.
    // The player sees at once that something is on its way, and can give it up; the silent
    // log-in of a start-up shows nothing.
    if (id != "restartlogin" && !network_.isLoggedIn()) showConnecting();
    network_.login(permissions(), [self, id, session](const std::string& phase) {
        auto me = self.lock();
        if (!me) return;
        // Comes before the session check because endSession does not take the line away; returning
        // first would leave it standing after a log-out.
        hideConnectingLine(me->game_);
        if (me->session_ != session) return;
        // Any phase other than "login" counts as a failure.
        if (phase != "login") {
            // Ends this log-in too: its callers hear that it failed.
            me->loginFailed(id);
            return;
        }
        me->network_
            .request("me", "GET", {},
                     [self, id, session](const SocialAnswer& answer) {
                         auto h = self.lock();
                         if (!h || h->session_ != session) return;
                         nlohmann::json decoded;
                         if (h->acceptMe(answer, decoded)) {
                             FbResult r;
                             r.success = true;
                             r.data = decoded;
                             h->finishLogin(r);
                             h->track("login_success_" + id);
                             return;
                         }
                         // Comes before loginFailed so that the listeners get the service's own
                         // text. finishLogin clears loginRunning_, and the endSession that follows
                         // therefore does not tell them a second time.
                         h->finishLogin(failure(answer.text));
                         h->track("login_error_" + id);
                         h->loginFailed(id);
                     })
            .detach();
        me->status("fb_loggedIn");
    });
}

// The flag is cleared and the list moved out before any listener runs. A listener may then call
// login() again, which starts a new log-in with its own list and does not disturb this loop.
void FbHelper::finishLogin(const FbResult& result) {
    loginRunning_ = false;
    auto listeners = std::move(loginListeners_);
    loginListeners_.clear();
    for (const auto& l : listeners) tell(l, result);
}

// Opens a session on behalf of a request that found none, then runs `again`, which repeats the
// request. The listener is told here only of failures; after a success the repeated request
// reports to it. login()'s list of waiting listeners is not used.
void FbHelper::internalLogin(std::function<void()> again, FbListener listener) {
    std::weak_ptr<FbHelper> self = weak_from_this();
    const uint64_t session = session_;
    network_.login(permissions(), [self, again, listener, session](const std::string& phase) {
        auto me = self.lock();
        if (!me || me->endedSince(session, listener)) return;
        if (phase != "login") {
            me->loginFailed("general");
            tell(listener, failure("loginFailed"));
            return;
        }
        me->network_
            .request("me", "GET", {},
                     [self, again, listener, session](const SocialAnswer& answer) {
                         auto h = self.lock();
                         if (!h || h->endedSince(session, listener)) return;
                         nlohmann::json decoded;
                         if (h->acceptMe(answer, decoded)) {
                             // By now acceptMe has set logged_ and userId_, which the repeated
                             // request needs for its path.
                             again();
                             return;
                         }
                         tell(listener, failure(answer.text));
                         h->loginFailed("general");
                     })
            .detach();
    });
}

// `silent` leaves out only the status message; the event is tracked and the session closed either
// way. Callers of a log-in still running hear "logged out".
void FbHelper::logOut(const std::string& source, bool silent) {
    track("logout_" + (source.empty() ? std::string("general") : source));
    endSession("logged out");
    if (!silent) status("fb_loggedOut");
}

void FbHelper::postScore(int score, FbListener listener) {
    postScore(score, std::move(listener), 0);
}

// `attempt` limits the detour through the log-in to one. Attempt 0 without a session goes to
// internalLogin, which calls back with attempt 1; if there is still no session then, the listener
// hears "not logged in" and the loop ends.
void FbHelper::postScore(int score, FbListener listener, int attempt) {
    std::weak_ptr<FbHelper> self = weak_from_this();
    if (!hasSession()) {
        if (attempt > 0) return tell(listener, failure("not logged in"));
        internalLogin(
            [self, score, listener] {
                if (auto h = self.lock()) h->postScore(score, listener, 1);
            },
            listener);
        return;
    }
    // The score post needs the app's own token, a secret that is never shipped.
    if (game_.options.tables().fbAppToken.empty()) {
        game_.print("social: no app token, the score is not posted");
        // Reported through `error`, like an answer that turns the score down, and no request is
        // sent.
        FbResult r;
        r.error = true;
        r.errorMessage = "no app token";
        return tell(listener, r);
    }
    const uint64_t session = session_;
    network_
        .request(
            userId_ + "/scores", "POST",
            {{"score", std::to_string(score)}, {"access_token", game_.options.tables().fbAppToken}},
            [self, session, score, listener](const SocialAnswer& answer) {
                auto h = self.lock();
                if (!h || h->endedSince(session, listener)) return;
                // White space around the answer does not matter, so "true\n" counts as stored. An
                // object such as {"success":true} does not, and comes back as an error with its
                // text.
                FbResult r;
                // The service answers a stored score with a bare true, nothing else.
                if (!answer.failed && trim(answer.text) == "true") {
                    r.success = true;
                    // Hands back the number that was sent, as the answer itself carries no score.
                    r.scorePosted = score;
                } else {
                    r.error = true;
                    r.errorMessage = answer.text;
                }
                tell(listener, r);
            })
        .detach();
}

void FbHelper::postStory(const std::string& action, const SocialParams& params,
                         FbListener listener) {
    postStory(action, params, std::move(listener), 0);
}

// Uses the same single retry as postScore. The action is posted below the player's id: player 42,
// namespace "ns" and action "solve" give the path "42/ns:solve".
void FbHelper::postStory(const std::string& action, const SocialParams& params, FbListener listener,
                         int attempt) {
    std::weak_ptr<FbHelper> self = weak_from_this();
    if (!hasSession()) {
        if (attempt > 0) return tell(listener, failure("not logged in"));
        internalLogin(
            [self, action, params, listener] {
                if (auto h = self.lock()) h->postStory(action, params, listener, 1);
            },
            listener);
        return;
    }
    const std::string path = userId_ + "/" + game_.options.tables().fbAppNameSpace + ":" + action;
    const uint64_t session = session_;
    network_
        .request(path, "POST", params,
                 [self, session, listener](const SocialAnswer& answer) {
                     auto h = self.lock();
                     if (!h || h->endedSince(session, listener)) return;
                     // `doc` is const, and reading a missing key from a const json object is
                     // undefined, so `contains` has to come before doc["id"].
                     const auto doc = nlohmann::json::parse(answer.text, nullptr, false);
                     if (!doc.is_object() || !doc.contains("id") || !doc["id"].is_string())
                         return tell(listener, failure(answer.text));
                     FbResult r;
                     r.success = true;
                     r.id = doc["id"];
                     tell(listener, r);
                 })
        .detach();
}

void FbHelper::postMessage(const FbPostMessage& post, FbListener listener) {
    postMessage(post, std::move(listener), 0);
}

// With a session the post goes to the dialog, or straight to directPost when no dialog is asked
// for or none is installed. Without one it logs in first and tries once more with attempt 1.
void FbHelper::postMessage(const FbPostMessage& post, FbListener listener, int attempt) {
    const std::string id = post.id.empty() ? "general" : post.id;
    track("postMessage_" + id);
    std::weak_ptr<FbHelper> self = weak_from_this();
    if (hasSession()) {
        if (post.showUI && postDialog) {
            track("showDialog_" + id);
            // The first of the dialog's two ends counts; a caller waiting on its button hears a
            // closed dialog as a failure, so the button can be used again.
            auto ended = std::make_shared<bool>(false);
            // Noted when the dialog opens: if the player logs out while writing, the text fails
            // with "logged out" and is not posted under the next session.
            const uint64_t session = session_;
            postDialog(
                post,
                [self, post, listener, ended, session](const std::string& edited) {
                    auto h = self.lock();
                    // exchange marks the dialog as ended and tells whether it already was, so a
                    // send after a close, or a second send, is dropped.
                    if (!h || std::exchange(*ended, true)) return;
                    if (h->endedSince(session, listener)) return;
                    // Works on a copy, because the captured post is const inside the callback;
                    // only the message changes, while caption and link stay as given.
                    FbPostMessage sent = post;
                    sent.message = edited;
                    h->directPost(sent, listener);
                },
                [listener, ended] {
                    if (std::exchange(*ended, true)) return;
                    tell(listener, failure("cancelled"));
                });
        } else {
            track("sendMessage_" + id);
            directPost(post, listener);
        }
        return;
    }
    if (attempt > 0) return tell(listener, failure("not logged in"));
    track("mustLogin_" + id);
    internalLogin(
        [self, post, listener] {
            if (auto h = self.lock()) h->postMessage(post, listener, 1);
        },
        listener);
}

// Asks the network for a log-in again before it posts, then reports through both a status message
// and the listener. Its callers have checked for a session, but it may end while that log-in is
// out, hence the checks inside.
void FbHelper::directPost(const FbPostMessage& post, FbListener listener) {
    std::weak_ptr<FbHelper> self = weak_from_this();
    const uint64_t session = session_;
    network_.login(permissions(), [self, post, listener, session](const std::string& phase) {
        auto h = self.lock();
        if (!h || h->endedSince(session, listener)) return;
        // A network log-in alone is not enough; the helper's own session must be open too.
        if (phase != "login" || !h->hasSession()) return tell(listener, failure("not logged in"));
        const std::string id = post.id.empty() ? "general" : post.id;
        // The caption is appended after one more space, so an empty message with the caption
        // "Solved!" is sent as two spaces and "Solved!".
        const std::string message = post.message.empty() ? " " : post.message;
        const std::string link =
            post.linkURL.empty()
                ? h->game_.settings.get("makerWebsite", h->game_.options.tables().appUrl)
                : post.linkURL;
        h->status("statusposting");
        h->network_
            .request("me/feed", "POST", {{"message", message + " " + post.caption}, {"link", link}},
                     [self, id, listener, session](const SocialAnswer& answer) {
                         auto me = self.lock();
                         if (!me || me->endedSince(session, listener)) return;
                         // An answer that is no JSON object goes to the listener alone. An object
                         // without a string id also shows "statuserror" and tracks the failure.
                         const auto doc = nlohmann::json::parse(answer.text, nullptr, false);
                         if (!doc.is_object()) return tell(listener, failure(answer.text));
                         if (!doc.contains("id") || !doc["id"].is_string()) {
                             me->status("statuserror");
                             me->track("failed_" + id);
                             return tell(listener, failure(answer.text));
                         }
                         me->status("status_posted");
                         me->track("posted_" + id);
                         FbResult r;
                         r.success = true;
                         r.id = doc["id"];
                         tell(listener, r);
                     })
            .detach();
    });
}

// Logs in to the network and opens its "apprequests" dialog. It asks for no "me" answer, so it
// neither needs nor opens a session; the noted number only catches a log-out along the way.
void FbHelper::openFeedDialog(const std::string& message, const std::string& linkURL,
                              const std::string& id, FbListener listener) {
    track("inviteDialogOpen_" + id);
    std::weak_ptr<FbHelper> self = weak_from_this();
    const uint64_t session = session_;
    if (!network_.isLoggedIn()) showConnecting();
    network_.login(
        permissions(), [self, message, linkURL, id, listener, session](const std::string& phase) {
            auto h = self.lock();
            if (!h) return;
            // Done before endedSince, which may end the callback: the line has to go whichever way
            // the log-in turned out.
            hideConnectingLine(h->game_);
            if (h->endedSince(session, listener)) return;
            if (phase != "login") {
                // Out of reach (or given up): the player hears it, as a post would say.
                if (!std::exchange(h->cancelledByPlayer_, false)) h->status("fb_loginFailed");
                return tell(listener, failure("loginFailed"));
            }
            const std::string text = message.empty() ? "You should download this game!" : message;
            h->network_
                .showDialog("apprequests", {{"message", text}, {"link", linkURL}},
                            [self, id, listener, session](const std::string& outcome) {
                                auto me = self.lock();
                                if (!me || me->endedSince(session, listener)) return;
                                // Sent only when the dialog names the request and reports no error.
                                const bool sent = !formValue(outcome, "request").empty() &&
                                                  formValue(outcome, "error_code").empty();
                                // "request=12&to%5B0%5D=3" counts as sent. An outcome with a
                                // non-empty error_code does not, even if it names a request.
                                if (sent) {
                                    FbResult r;
                                    r.success = true;
                                    me->track("invitePosted_" + id);
                                    tell(listener, r);
                                } else {
                                    me->track("inviteError_" + id);
                                    tell(listener, failure(outcome));
                                }
                                // Tracked after both outcomes, once the listener has been told.
                                me->track("invitesDone_" + id);
                            })
                .detach();
        });
}

void FbHelper::getFriendScores(bool downloadFriendPictures, const std::string& id,
                               FbListener listener) {
    track("getScores_" + id);
    getFriendScores(downloadFriendPictures, id, std::move(listener), 0);
}

// Goes through the network log-in first and looks for the session only afterwards. If there is
// none, internalLogin opens it and this method runs again with attempt 1. The public overload
// tracks "getScores_", so the second run does not count as another request.
void FbHelper::getFriendScores(bool pictures, const std::string& id, FbListener listener,
                               int attempt) {
    std::weak_ptr<FbHelper> self = weak_from_this();
    const uint64_t session = session_;
    network_.login(permissions(), [self, pictures, id, listener, attempt,
                                   session](const std::string& phase) {
        auto h = self.lock();
        if (!h || h->endedSince(session, listener)) return;
        if (phase != "login") {
            h->loginFailed(id);
            return tell(listener, failure("loginFailed"));
        }
        if (!h->hasSession()) {
            if (attempt > 0) return tell(listener, failure("not logged in"));
            h->internalLogin(
                [self, pictures, id, listener] {
                    if (auto me = self.lock()) me->getFriendScores(pictures, id, listener, 1);
                },
                listener);
            return;
        }
        h->network_
            .request(h->game_.options.tables().fbAppID + "/scores", "GET", {},
                     [self, pictures, id, listener, session](const SocialAnswer& answer) {
                         auto me = self.lock();
                         if (!me || me->endedSince(session, listener)) return;
                         auto doc = nlohmann::json::parse(answer.text, nullptr, false);
                         // Text that is not JSON gets its own event. JSON of the wrong shape fails
                         // in the next test, which also makes sure that data is an array before
                         // the loop walks it.
                         if (doc.is_discarded()) {
                             me->track("getScores_notfriends_" + id);
                             return tell(listener, failure(answer.text));
                         }
                         if (!doc.is_object() || !doc.contains("data") || !doc["data"].is_array())
                             return tell(listener, failure(answer.text));
                         me->track("getScores_gotfriends_" + id);
                         // By reference, so that the mark set below ends up in `doc` and reaches
                         // the listener. Entries without a user object are passed over but stay in
                         // the list.
                         for (auto& entry : doc["data"]) {
                             if (!entry.is_object() || !entry.contains("user") ||
                                 !entry["user"].is_object())
                                 continue;
                             auto& user = entry["user"];
                             // The type is tested before get, which would throw on an id that is
                             // not a string.
                             if (user.contains("id") && user["id"].is_string() &&
                                 user["id"].get<std::string>() == me->userId_)
                                 user["isTheCurrentUser"] = true;
                         }
                         FbResult r;
                         r.success = true;
                         r.data = std::move(doc);
                         if (!pictures) return tell(listener, r);
                         // The list waits until every friend's picture is on the device or
                         // has failed; pictures already there are never fetched again.
                         downloadFriendPictures(me->game_, r.data["data"],
                                                [self, session, listener, r] {
                                                    // The session is checked again because the player
                                                    // may log out while the pictures are loading. `r`
                                                    // was captured by copy, so the list is still there
                                                    // when they are done.
                                                    auto h = self.lock();
                                                    if (!h || h->endedSince(session, listener))
                                                        return;
                                                    tell(listener, r);
                                                });
                     })
            .detach();
    });
}

// Creates the helper and connects the network's hooks to the panels. Without a social network
// game.fbHelper is left as it was, so code that uses it has to allow for it being empty.
void loadFacebook(Game& game) {
    if (!game.services.social) {
        game.print("social: no social network on this device");
        return;
    }
    SocialNetwork& network = *game.services.social;
    auto helper = std::make_shared<FbHelper>(game, network);
    // This hook and the ones below hold the game by reference, so they must not be called after it
    // is gone.
    network.showDeviceCode = [&game](const DeviceCodePrompt& prompt) {
        // The code's panel says more than the connecting line (and has its own cancel).
        hideConnectingLine(game);
        showDeviceCodePanel(game, prompt);
    };
    network.hideDeviceCode = [&game] { hideDeviceCodePanel(game); };
    // Installing this is what lets postMessage honour showUI; while it is empty, messages are sent
    // without a dialog.
    helper->postDialog = [&game](const FbPostMessage& post,
                                 std::function<void(const std::string&)> send,
                                 std::function<void()> closedWithoutPost) {
        showPostDialog(game, post, std::move(send), std::move(closedWithoutPost));
    };
    // Keeps the helper alive after this function returns; the callbacks hold it only weakly.
    game.fbHelper = helper;
}

}  // namespace kb
