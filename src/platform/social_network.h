#pragma once

#include "platform/file_writer.h"

// The social network as the platform offers it: a session opened with a permission list,
// requests to its Graph service, and its dialogs. Everything answers on a later frame, from
// poll(), and each answer goes to the call that caused it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

class HttpClient;
class UrlOpener;

using SocialParams = std::vector<std::pair<std::string, std::string>>;

// Graph answers longer than this are failed calls, cut off while they are received; deeper
// nesting than any answer needs is refused before decoding, since copying or freeing such a
// value would recurse once per level.
inline constexpr std::size_t kGraphAnswerLimit = 1024 * 1024;
inline constexpr int kGraphAnswerDepthLimit = 32;

// One Graph answer.
struct SocialAnswer {
    std::string text;         // the answer as the service sent it
    bool notJson = false;     // the text is no JSON object or array within the bounds (a bare
                              // true, an HTML page, a document too deep)
    bool failed = false;      // no answer arrived at all (no connection, time limit); text says why
    nlohmann::json document;  // the decoded object or array; null when notJson
};

// The decoded object or array of a Graph answer, bounded by kGraphAnswerLimit and
// kGraphAnswerDepthLimit; nothing for anything else (`why`, when given, says what). What a real
// answer and the scripted one both use to fill `SocialAnswer`, so the two can never disagree.
std::optional<nlohmann::json> decodeGraphAnswer(std::string_view text, std::string* why = nullptr);
// Fills `answer.document` and `answer.notJson` from `answer.text`.
void decodeGraphAnswerInto(SocialAnswer& answer);

// What the player needs to finish a device log-in elsewhere: open `address` and enter `code`.
struct DeviceCodePrompt {
    std::string code;
    std::string address;
};

// A running call; destroying it or cancel() drops the call, and its listener never runs.
class SocialCall {
  public:
    SocialCall() = default;
    explicit SocialCall(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    SocialCall(SocialCall&& other) noexcept : cancel_(std::move(other.cancel_)) {
        other.cancel_ = nullptr;
    }
    SocialCall& operator=(SocialCall&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::move(other.cancel_);
            other.cancel_ = nullptr;
        }
        return *this;
    }
    SocialCall(const SocialCall&) = delete;
    SocialCall& operator=(const SocialCall&) = delete;
    ~SocialCall() { cancel(); }
    void cancel() {
        if (cancel_) std::exchange(cancel_, nullptr)();
    }
    // Lets the call run to its end with nobody holding it.
    void detach() { cancel_ = nullptr; }

  private:
    std::function<void()> cancel_;
};

class SocialNetwork {
  public:
    virtual ~SocialNetwork() = default;

    // Opens the session. `onPhase` receives "login" or "loginFailed" on a later frame; while
    // a session is open it receives "login" at the next frame. Calls made while a log-in is
    // still running all receive the phase that ends it, each its own listener once.
    virtual void login(const std::vector<std::string>& permissions,
                       std::function<void(const std::string& phase)> onPhase) = 0;
    // Ends the session and forgets its access token (memory and file).
    virtual void logout() = 0;
    virtual bool isLoggedIn() const = 0;
    // A Graph request ("GET" or "POST") with the session's access token added, unless the
    // parameters carry one of their own.
    virtual SocialCall request(const std::string& path, const std::string& method,
                               const SocialParams& params,
                               std::function<void(const SocialAnswer&)> onAnswer) = 0;
    // Shows the dialog `name`; `onOutcome` receives its outcome as text (the dialog's answer
    // parameters, "request=…&to[0]=…", or "error_code=…" when it was cancelled).
    virtual SocialCall showDialog(const std::string& name, const SocialParams& params,
                                  std::function<void(const std::string& outcome)> onOutcome) = 0;
    // Moves the session on and delivers what is due. Called once a frame; never blocks.
    virtual void poll() = 0;
    // The player gave up on a device log-in: it ends with "loginFailed".
    virtual void cancelLogin() = 0;
    // True while something only a later poll can move on is running (a device log-in waiting
    // for its next look, a dialog waiting for the browser, a phase waiting to be handed over),
    // so the frame loop must not sleep.
    virtual bool busy() const { return false; }
    // Answers the next poll hands over by itself, without a script, a player or the browser
    // acting first (a due log-in phase; for the scripted network, an answer not held). A
    // transfer that runs over the HTTP client is counted there, not here.
    virtual std::size_t answersDue() const { return phasesDue() ? 1 : 0; }

    // The game shows and hides the device log-in's code with these (a panel of its own).
    std::function<void(const DeviceCodePrompt&)> showDeviceCode;
    std::function<void()> hideDeviceCode;

  protected:
    using PhaseListener = std::function<void(const std::string&)>;
    // A listener that waits for the running log-in to end.
    void waitForPhase(PhaseListener listener) { waiting_.push_back(std::move(listener)); }
    // Ends the running log-in: every waiting listener gets `phase` at the next deliverPhases().
    void settle(const std::string& phase) {
        for (auto& l : waiting_) due_.emplace_back(std::move(l), phase);
        waiting_.clear();
    }
    void answerAtOnce(PhaseListener listener, const std::string& phase) {
        due_.emplace_back(std::move(listener), phase);
    }
    bool anyoneWaiting() const { return !waiting_.empty(); }
    // Phases that the next deliverPhases() hands over.
    bool phasesDue() const { return !due_.empty(); }
    void deliverPhases() {
        auto due = std::move(due_);
        due_.clear();
        for (auto& [listener, phase] : due)
            if (listener) listener(phase);
    }

  private:
    std::vector<PhaseListener> waiting_;
    std::vector<std::pair<PhaseListener, std::string>> due_;
};

struct GraphSettings {
    std::string graphBase;   // e.g. "https://graph.example.com/v2.6", no trailing slash
    std::string dialogBase;  // where dialogs open in the browser, e.g. "https://www.example.com"
    std::string appId;
    std::string clientToken;            // the app's client token for the device log-in (a setting)
    std::filesystem::path sessionFile;  // the access token across starts, mode 0600
    // Replaces and removes `sessionFile` off the frame thread; without one, at once.
    std::shared_ptr<FileWriter> files;
    // Milliseconds of the frame clock; the device log-in polls by it.
    std::function<double()> nowMs;
};

// The real network over `http`: device log-in, Graph requests, dialogs in the system browser
// that come back to a listener of ours on 127.0.0.1. The access token is kept in memory and in
// `sessionFile` only; it never reaches a log.
std::unique_ptr<SocialNetwork> createGraphSocialNetwork(std::shared_ptr<HttpClient> http,
                                                        UrlOpener& urls, GraphSettings settings);

}  // namespace kb

namespace kb {

// The headless social network, driven by tests and the harness's script. Log-ins wait for
// grantLogin()/refuseLogin() unless `autoGrant` is set; requests get the answer scripted for
// their path (or a plausible default) on the next poll, unless the path is held or failed;
// dialogs wait for completeDialog()/cancelDialog().
class ScriptedSocialNetwork final : public SocialNetwork {
  public:
    struct Recorded {
        std::string method, path;
        SocialParams params;  // access tokens masked as "***"
    };

    void login(const std::vector<std::string>& permissions,
               std::function<void(const std::string&)> onPhase) override;
    void logout() override;
    bool isLoggedIn() const override { return loggedIn_; }
    SocialCall request(const std::string& path, const std::string& method,
                       const SocialParams& params,
                       std::function<void(const SocialAnswer&)> onAnswer) override;
    SocialCall showDialog(const std::string& name, const SocialParams& params,
                          std::function<void(const std::string&)> onOutcome) override;
    void poll() override;
    void cancelLogin() override;
    std::size_t answersDue() const override;

    // Script.
    bool autoGrant = false;
    void grantLogin();
    void refuseLogin();
    void answer(const std::string& path, const std::string& text);  // a standing answer
    void fail(const std::string& path);                             // answers as a lost connection
    void hold(const std::string& path);                             // answers wait until release()
    void release(const std::string& path);            // delivers the held answers of `path`
    bool completeDialog(const std::string& outcome);  // false when no dialog is open
    // Shows `prompt` as a device log-in would while the log-in waits (false when none waits);
    // it is hidden again when the log-in ends.
    bool promptDeviceCode(const DeviceCodePrompt& prompt);
    bool cancelDialog();

    bool loginWaiting() const { return loginWaiting_; }
    std::size_t openDialogs() const { return dialogs_.size(); }
    std::vector<Recorded> requests;
    std::vector<Recorded> dialogsShown;             // method "DIALOG", path = its name
    std::function<void(const Recorded&)> onRecord;  // mirrors requests and dialogs

  private:
    struct Pending {
        long long id;
        std::string path, method;
        std::function<void(const SocialAnswer&)> onAnswer;
        bool held;
    };
    SocialAnswer answerFor(const std::string& path, const std::string& method) const;
    // Ends the waiting log-in with `phase`, hiding a code that shows.
    void endLogin(const std::string& phase);
    bool loggedIn_ = false, loginWaiting_ = false, codeShown_ = false;
    std::map<std::string, std::string> answers_;
    std::set<std::string> failing_, holding_;
    std::vector<Pending> pending_;
    std::vector<std::pair<long long, std::function<void(const std::string&)>>> dialogs_;
    long long lastId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kb
