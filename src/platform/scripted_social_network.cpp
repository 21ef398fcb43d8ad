/*
 * Plays a social network from memory. request() records a call and parks it in pending_, and
 * poll() builds its answer from the scripts in force at that moment. Log-in phases pass through
 * the base class's waiting and due lists, which poll() hands over before the answers. Dialogs do
 * not go through poll(): completeDialog() calls the listener itself. Requests and dialogs draw ids
 * from one counter, and a SocialCall uses its id to drop the entry.
 */
#include <algorithm>

#include "platform/social_network.h"

namespace kb {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    // The length test comes first because the unsigned subtraction would wrap for a shorter text.
    // For "10001/scores" and "/scores" the comparison starts at 12 - 7 = 5.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

SocialParams masked(SocialParams params) {
    for (auto& [name, value] : params)
        if (name == "access_token") value = "***";
    return params;
}

}  // namespace

// The permissions are ignored. Even with a session open, the phase is only queued, so the listener
// runs in a later poll().
void ScriptedSocialNetwork::login(const std::vector<std::string>&,
                                  std::function<void(const std::string&)> onPhase) {
    if (loggedIn_) {
        answerAtOnce(std::move(onPhase), "login");
    } else if (autoGrant) {
        loggedIn_ = true;
        answerAtOnce(std::move(onPhase), "login");
    } else {
        waitForPhase(std::move(onPhase));
        loginWaiting_ = true;
    }
}

void ScriptedSocialNetwork::logout() {
    loggedIn_ = false;
    // A log-in still waiting ends here too, so its listeners are not left without a phase.
    endLogin("loginFailed");
}

void ScriptedSocialNetwork::endLogin(const std::string& phase) {
    loginWaiting_ = false;
    if (codeShown_) {
        codeShown_ = false;
        if (hideDeviceCode) hideDeviceCode();
    }
    if (anyoneWaiting()) settle(phase);
}

void ScriptedSocialNetwork::grantLogin() {
    if (!loginWaiting_) return;
    // Set before endLogin(), so hideDeviceCode already sees the session as open.
    loggedIn_ = true;
    endLogin("login");
}

void ScriptedSocialNetwork::refuseLogin() {
    if (!loginWaiting_) return;
    endLogin("loginFailed");
}

bool ScriptedSocialNetwork::promptDeviceCode(const DeviceCodePrompt& prompt) {
    if (!loginWaiting_) return false;
    codeShown_ = true;
    if (showDeviceCode) showDeviceCode(prompt);
    return true;
}

void ScriptedSocialNetwork::cancelLogin() {
    refuseLogin();
}

void ScriptedSocialNetwork::answer(const std::string& path, const std::string& text) {
    // A new answer lifts an earlier fail(), which answerFor() would otherwise look at first. The
    // path must be given without leading slashes, as request() strips them: "me" matches, "/me"
    // does not.
    failing_.erase(path);
    answers_[path] = text;
}

void ScriptedSocialNetwork::fail(const std::string& path) {
    failing_.insert(path);
}

// Applies to requests made from now on; those already pending keep their held flag.
void ScriptedSocialNetwork::hold(const std::string& path) {
    holding_.insert(path);
}

void ScriptedSocialNetwork::release(const std::string& path) {
    holding_.erase(path);
    for (auto& p : pending_)
        if (p.path == path) p.held = false;
}

SocialAnswer ScriptedSocialNetwork::answerFor(const std::string& path,
                                              const std::string& method) const {
    SocialAnswer a;
    if (failing_.count(path)) {
        // The text is no JSON, so decoding is skipped and document stays null.
        a.failed = a.notJson = true;
        a.text = "Could not connect to server";
        return a;
    }
    if (auto it = answers_.find(path); it != answers_.end()) {
        a.text = it->second;
    } else if (path == "me") {
        a.text = R"({"id":"10001","name":"Test Player"})";
    } else if (endsWith(path, "/scores") && method == "POST") {
        a.text = "true";
    } else if (endsWith(path, "/scores")) {
        a.text = R"({"data":[]})";
    } else if (path.find("/picture") != std::string::npos) {
        a.text = "";
    } else {
        a.text = R"({"id":")" + std::to_string(lastId_) + R"("})";
    }
    decodeGraphAnswerInto(a);
    return a;
}

SocialCall ScriptedSocialNetwork::request(const std::string& path, const std::string& method,
                                          const SocialParams& params,
                                          std::function<void(const SocialAnswer&)> onAnswer) {
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    Recorded r{method.empty() ? "GET" : method, relative, masked(params)};
    requests.push_back(r);
    if (onRecord) onRecord(r);
    const long long id = ++lastId_;
    pending_.push_back({id, relative, r.method, std::move(onAnswer), holding_.count(relative) > 0});
    // A SocialCall may outlive this object. The weak pointer then no longer locks, and the cancel
    // function returns before it touches pending_.
    std::weak_ptr<bool> alive = alive_;
    return SocialCall([this, alive, id] {
        if (!alive.lock()) return;
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [id](const Pending& p) { return p.id == id; }),
                       pending_.end());
    });
}

SocialCall ScriptedSocialNetwork::showDialog(const std::string& name, const SocialParams& params,
                                             std::function<void(const std::string&)> onOutcome) {
    Recorded r{"DIALOG", name, masked(params)};
    dialogsShown.push_back(r);
    if (onRecord) onRecord(r);
    const long long id = ++lastId_;
    dialogs_.emplace_back(id, std::move(onOutcome));
    std::weak_ptr<bool> alive = alive_;
    return SocialCall([this, alive, id] {
        if (!alive.lock()) return;
        dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(),
                                      [id](const auto& d) { return d.first == id; }),
                       dialogs_.end());
    });
}

bool ScriptedSocialNetwork::completeDialog(const std::string& outcome) {
    if (dialogs_.empty()) return false;
    // Taken out of the list before it runs, so the listener can open another dialog without
    // disturbing the one being completed.
    auto listener = std::move(dialogs_.front().second);
    dialogs_.erase(dialogs_.begin());
    if (listener) listener(outcome);
    return true;
}

bool ScriptedSocialNetwork::cancelDialog() {
    return completeDialog("error_code=4201&error_message=User+canceled+the+Dialog+flow");
}

std::size_t ScriptedSocialNetwork::answersDue() const {
    const auto due =
        std::count_if(pending_.begin(), pending_.end(), [](const Pending& p) { return !p.held; });
    // However many phases are due, they count as one: two answers not held plus three phases give
    // 3.
    return static_cast<std::size_t>(due) + (phasesDue() ? 1 : 0);
}

void ScriptedSocialNetwork::poll() {
    deliverPhases();
    // Answers go out in the order the requests were made; a failed path answers with a failure.
    std::vector<std::pair<std::function<void(const SocialAnswer&)>, SocialAnswer>> ready;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->held) {
            ++it;
            continue;
        }
        ready.emplace_back(std::move(it->onAnswer), answerFor(it->path, it->method));
        it = pending_.erase(it);
    }
    // Called only after the walk over pending_, since a listener that makes a request could
    // invalidate the iterator. Such a request waits for the next poll.
    for (auto& [listener, answer] : ready)
        if (listener) listener(answer);
}

}  // namespace kb
