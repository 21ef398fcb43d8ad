/*
 * Logs a player in with a device code, sends Graph requests and runs browser dialogs whose answers
 * return to a listener on 127.0.0.1. The access token ties the parts together: the device log-in
 * or the saved session file sets it, requests carry it and logout() clears it. HTTP answers arrive
 * through the client's own poll(), while the class's poll() asks for the log-in status and looks
 * for dialog answers, so both must keep being called. Replies pass through one bounded JSON
 * decoder before their fields are read. Objects waiting for an answer are owned here, and dropping
 * one cancels it.
 */
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/bounded_json.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/loopback_receiver.h"
#include "platform/social_network.h"
#include "platform/system_services.h"

namespace kb {

// A value that comes back is an object or a list; a bare 5 or true parses but is refused here.
// `why` may be null.
std::optional<nlohmann::json> decodeGraphAnswer(std::string_view text, std::string* why) {
    auto value = decodeBoundedJson(text, kGraphAnswerLimit, kGraphAnswerDepthLimit, why);
    if (value && !value->is_object() && !value->is_array()) {
        if (why) *why = "not a JSON object or list";
        return std::nullopt;
    }
    return value;
}

void decodeGraphAnswerInto(SocialAnswer& answer) {
    std::string why;
    auto document = decodeGraphAnswer(answer.text, &why);
    // document is reset to null on a refusal, so an answer that is used again keeps nothing of its
    // earlier contents. The reason given for a bare 5 begins "not a JSON", not "not JSON", so that
    // answer passes the filter below and is logged.
    answer.notJson = !document;
    answer.document = document ? std::move(*document) : nlohmann::json();
    // A bare true (a stored score) and an empty answer are ordinary; anything else that is no
    // document is worth a line (never the text: it may hold what the service echoed back).
    if (!document && !answer.text.empty() && answer.text != "true" && why.rfind("not JSON", 0) != 0)
        logLine("social: a Graph answer was refused: " + why);
}

namespace {

// The device log-in's answers that mean "ask again later".
constexpr int kAuthorizationPending = 1349174;
constexpr int kSlowDown = 1349172;
// A dialog whose browser never comes back ends after this long.
constexpr double kDialogLimitMs = 10 * 60 * 1000;

// Gives 32 hex digits of four bits each, 128 bits in all. None of these characters changes under
// percent-encoding, so the value can be compared with the raw query that comes back.
std::string randomState() {
    std::random_device device;
    std::string state;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) state += hex[device() % 16];
    return state;
}

// A number of a Graph answer, or `fallback` when it is missing or not a number (a service
// that sends "5" instead of 5 must not end the game).
double numberOr(const nlohmann::json& doc, const char* key, double fallback) {
    // Callers may pass a member of unknown type, such as an "error" that is a string; it gives the
    // fallback.
    if (!doc.is_object()) return fallback;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<double>() : fallback;
}

// Only the end is trimmed. A file holding nothing but a line break gives an empty token, which
// counts as logged out.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The outcome of a dialog: its answer parameters without our own state check.
std::string withoutState(const std::string& query) {
    // Splits at '&' and joins the rest again, still percent-encoded: "state=ab&post_id=7&&x=1"
    // becomes "post_id=7&x=1". With a trailing '&', start equals the size, where substr() still
    // legally gives an empty part.
    std::string out;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = query.find('&', start);
        const std::string part =
            query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty() && part.rfind("state=", 0) != 0) {
            if (!out.empty()) out += '&';
            out += part;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

class GraphSocialNetwork final : public SocialNetwork {
  public:
    // A token restored from the session file makes isLoggedIn() true at once, with no call to the
    // service to check it.
    GraphSocialNetwork(std::shared_ptr<HttpClient> http, UrlOpener& urls, GraphSettings settings)
        : http_(std::move(http)), urls_(urls), settings_(std::move(settings)) {
        // Without a clock, time stands at 0: nowMs can be called, but no interval, expiry or
        // dialog limit is ever reached.
        if (!settings_.nowMs) settings_.nowMs = [] { return 0.0; };
        if (!settings_.sessionFile.empty()) {
            if (auto saved = readFile(settings_.files.get(), settings_.sessionFile))
                token_ = trimmed(*saved);
        }
    }

    // SocialCall handles and request callbacks can outlive this object. They hold alive_ weakly
    // and leave the members alone once it is false or gone.
    ~GraphSocialNetwork() override { *alive_ = false; }

    // The outcome comes as a phase, "login" or "loginFailed". A call made while a device log-in
    // runs only joins it, and its own permissions are not sent.
    void login(const std::vector<std::string>& permissions,
               std::function<void(const std::string&)> onPhase) override {
        if (!token_.empty()) {
            answerAtOnce(std::move(onPhase), "login");
            return;
        }
        waitForPhase(std::move(onPhase));
        if (device_.active) return;  // the running device log-in answers this one too
        std::string scope;
        for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
        // Starting from a fresh DeviceLogin clears the code and times of an earlier attempt. The
        // callback below may hold a bare `this` because device_ owns the call, and destroying an
        // HttpCall keeps its callback from running.
        device_ = DeviceLogin{};
        device_.active = true;
        device_.call = post("/device/login", {{"access_token", appAccess()}, {"scope", scope}},
                            [this](const HttpResponse& r) { onDeviceCode(r); });
    }

    // The token and the running log-in are dropped before settle(), so whatever it sets off finds
    // no session. Resetting device_ also cancels a status call on its way, which could otherwise
    // set the token again.
    void logout() override {
        token_.clear();
        device_ = DeviceLogin{};
        // Nobody is left waiting for a log-in that will not end.
        if (anyoneWaiting()) settle("loginFailed");
        if (hideDeviceCode) hideDeviceCode();
        if (!settings_.sessionFile.empty()) {
            if (settings_.files) {
                // In order with a save of the token still on its way.
                settings_.files->remove(settings_.sessionFile);
            } else {
                // The error_code overload reports a failed removal in ec instead of throwing; the
                // result is ignored.
                std::error_code ec;
                std::filesystem::remove(settings_.sessionFile, ec);
            }
        }
    }

    bool isLoggedIn() const override { return !token_.empty(); }

    // An access_token given by the caller wins over the session's. Leading slashes are removed, so
    // "/me" and "me" ask for the same address. A method other than "POST" goes out as a GET with
    // its parameters in the URL.
    SocialCall request(const std::string& path, const std::string& method,
                       const SocialParams& params,
                       std::function<void(const SocialAnswer&)> onAnswer) override {
        SocialParams all = params;
        bool hasToken = false;
        for (const auto& [name, value] : all) hasToken = hasToken || name == "access_token";
        if (!hasToken && !token_.empty()) all.emplace_back("access_token", token_);
        std::string relative = path;
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
        HttpRequest request;
        request.url = settings_.graphBase + "/" + relative;
        request.maxBodyBytes = kGraphAnswerLimit;
        if (method == "POST") {
            request.method = "POST";
            request.contentType = "application/x-www-form-urlencoded";
            request.body = formEncode(all);
        } else {
            request.url += "?" + formEncode(all);
        }
        // Ids only count up, so a handle kept after its answer cannot cancel a newer request.
        const long long id = ++lastCall_;
        std::weak_ptr<bool> alive = alive_;
        // The map keeps the HttpCall alive; letting it go would cancel the request. send() never
        // runs the callback from inside itself, so the entry is in place before the callback
        // erases it.
        calls_[id] =
            http_->send(std::move(request), [this, alive, id, onAnswer](const HttpResponse& r) {
                SocialAnswer answer;
                // ok is true for any HTTP status, so an error object sent with status 400 is
                // decoded like other answers. `failed` means that no usable response came.
                if (!r.ok) {
                    answer.failed = true;
                    answer.notJson = true;
                    answer.text = r.error;
                } else {
                    answer.text = r.body;
                    decodeGraphAnswerInto(answer);
                }
                // Done before onAnswer, since the listener might destroy this object; no member is
                // used after it.
                if (auto a = alive.lock(); a && *a) calls_.erase(id);
                if (onAnswer) onAnswer(answer);
            });
        // Erasing the entry destroys its HttpCall, so onAnswer never runs. After the answer has
        // come there is no entry left and this does nothing.
        return SocialCall([this, alive, id] {
            if (auto a = alive.lock(); a && *a) calls_.erase(id);
        });
    }

    // A failure to listen or to open the browser is stored as the outcome and told by the next
    // poll(), so onOutcome never runs inside this call.
    SocialCall showDialog(const std::string& name, const SocialParams& params,
                          std::function<void(const std::string&)> onOutcome) override {
        const long long id = ++lastDialog_;
        Dialog& dialog = dialogs_[id];
        dialog.onOutcome = std::move(onOutcome);
        dialog.state = randomState();
        dialog.startedMs = settings_.nowMs();
        // The listener opens first because its port is part of the redirect address.
        if (!dialog.receiver.open()) {
            dialog.outcome = "error_code=no_listener";
        } else {
            SocialParams all{
                {"app_id", settings_.appId},
                {"redirect_uri", "http://127.0.0.1:" + std::to_string(dialog.receiver.port()) +
                                     "/dialog-done?state=" + dialog.state}};
            // formEncode() escapes the redirect address as one value ("?state=" becomes
            // "%3Fstate%3D"), so our state stays inside it and comes back with the redirect
            // instead of being read as a dialog parameter.
            all.insert(all.end(), params.begin(), params.end());
            const std::string url =
                settings_.dialogBase + "/dialog/" + name + "?" + formEncode(all);
            if (!urls_.openURL(url)) dialog.outcome = "error_code=no_browser";
        }
        std::weak_ptr<bool> alive = alive_;
        return SocialCall([this, alive, id] {
            if (auto a = alive.lock(); a && *a) dialogs_.erase(id);
        });
    }

    void poll() override {
        deliverPhases();
        pollDeviceLogin();
        pollDialogs();
    }

    // A phase due (an open session's "login" answers at the next poll) counts too: a log-in
    // asked for from a timer, with nothing else moving, must not wait for the next input event.
    bool busy() const override { return device_.active || !dialogs_.empty() || phasesDue(); }

    // With no device log-in running, no phase is announced.
    void cancelLogin() override {
        if (device_.active) finishLogin("loginFailed");
    }

  private:
    // Times are milliseconds on the settings' clock, while the service gives seconds. Assigning a
    // new DeviceLogin also cancels the call held by the old one.
    struct DeviceLogin {
        bool active = false;
        std::string code;
        double intervalMs = 5000;
        double nextPollMs = 0;
        double expiresMs = 0;
        // True until onDeviceCode() has stored a code and its times.
        bool waitingForCode = true;
        HttpCall call;
    };
    struct Dialog {
        LoopbackReceiver receiver;
        std::string state;
        // Nothing while the browser is still out; once set, the next pollDialogs() tells it and
        // removes the dialog.
        std::optional<std::string> outcome;
        std::function<void(const std::string&)> onOutcome;
        double startedMs = 0;
    };

    // Stands in for a user token in the log-in calls, which are made before there is one.
    std::string appAccess() const { return settings_.appId + "|" + settings_.clientToken; }

    // `path` must begin with a slash, as it is joined to graphBase unchanged. The caller has to
    // keep the returned HttpCall, or the request is cancelled.
    HttpCall post(const std::string& path, const SocialParams& params,
                  std::function<void(const HttpResponse&)> done) {
        HttpRequest request;
        request.method = "POST";
        request.url = settings_.graphBase + path;
        request.maxBodyBytes = kGraphAnswerLimit;
        request.contentType = "application/x-www-form-urlencoded";
        request.body = formEncode(params);
        return http_->send(std::move(request), std::move(done));
    }

    // The device log-in's answer as an object; null for a failed call or anything else.
    static nlohmann::json deviceAnswer(const HttpResponse& r) {
        if (!r.ok) return nullptr;
        std::string why;
        auto doc = decodeGraphAnswer(r.body, &why);
        if (!doc) {
            logLine("social: a device log-in answer was refused: " + why);
            return nullptr;
        }
        // A list gets through too, so callers still test is_object().
        return std::move(*doc);
    }

    void onDeviceCode(const HttpResponse& r) {
        const nlohmann::json doc = deviceAnswer(r);
        // doc is const, and operator[] on a const JSON object requires the key to exist, so
        // contains() goes before each use.
        if (!doc.is_object() || !doc.contains("code") || !doc["code"].is_string() ||
            !doc.contains("user_code") || !doc["user_code"].is_string() ||
            !doc.contains("verification_uri") || !doc["verification_uri"].is_string()) {
            logLine("social: the device log-in could not start");
            finishLogin("loginFailed");
            return;
        }
        const double now = settings_.nowMs();
        device_.code = doc["code"];
        device_.waitingForCode = false;
        const double interval = numberOr(doc, "interval", 5.0);
        const double expires = numberOr(doc, "expires_in", 420.0);
        // The limits hold whatever the service sends: an interval of 0 becomes 1000 ms, so the
        // status is not asked for in each frame, and an expiry of 7200 s becomes one hour.
        device_.intervalMs = std::clamp(interval, 1.0, 60.0) * 1000;
        device_.expiresMs = now + std::clamp(expires, 1.0, 3600.0) * 1000;
        device_.nextPollMs = now + device_.intervalMs;
        if (showDeviceCode) showDeviceCode({doc["user_code"], doc["verification_uri"]});
    }

    void pollDeviceLogin() {
        // One status call runs at a time, and an answer on its way is still heard after the expiry
        // time. Before the code arrives expiresMs is 0, so without the waitingForCode test the
        // log-in would expire at once.
        if (!device_.active || device_.waitingForCode || device_.call.pending()) return;
        const double now = settings_.nowMs();
        if (now >= device_.expiresMs) {
            logLine("social: the device log-in code expired");
            finishLogin("loginFailed");
            return;
        }
        if (now < device_.nextPollMs) return;
        device_.call =
            post("/device/login_status", {{"access_token", appAccess()}, {"code", device_.code}},
                 [this](const HttpResponse& r) { onLoginStatus(r); });
    }

    void onLoginStatus(const HttpResponse& r) {
        const nlohmann::json doc = deviceAnswer(r);
        // Set before the returns below, so that "ask again" waits an interval counted from this
        // answer, not from the sending.
        device_.nextPollMs = settings_.nowMs() + device_.intervalMs;
        // An empty token is not accepted, because an empty token_ means logged out.
        if (doc.is_object() && doc.contains("access_token") && doc["access_token"].is_string() &&
            !doc["access_token"].get<std::string>().empty()) {
            // Stored before finishLogin(), so isLoggedIn() is already true when the phase is
            // settled. A failed save is only logged; the log-in still succeeds for this run.
            token_ = doc["access_token"];
            saveToken();
            finishLogin("login");
            return;
        }
        // An error without a readable subcode counts as a refusal.
        const double subcode = doc.is_object() && doc.contains("error")
                                   ? numberOr(doc["error"], "error_subcode", 0)
                                   : 0;
        // A lost connection is retried until the code expires. A response that arrives but cannot
        // be decoded has subcode 0 and ends the log-in below.
        if (!r.ok || subcode == kAuthorizationPending) return;  // ask again at the interval
        if (subcode == kSlowDown) {
            // Each such answer adds five seconds: 5 s becomes 10 s, then 15 s, up to 60 s.
            device_.intervalMs = std::min(device_.intervalMs + 5000, 60000.0);
            return;
        }
        logLine("social: the device log-in was refused or expired");
        finishLogin("loginFailed");
    }

    // Success and failure both end here. device_ is inactive before settle(), so a login() made in
    // reaction starts a new attempt instead of joining the finished one.
    void finishLogin(const std::string& phase) {
        device_ = DeviceLogin{};
        if (hideDeviceCode) hideDeviceCode();
        settle(phase);
    }

    void saveToken() {
        // Without a session file the token lives in memory only. The callback below captures the
        // path by value and not `this`, since it may run later from the file writer.
        if (settings_.sessionFile.empty()) return;
        // The temporary file is created private (0600) and renamed over the old one.
        replaceFile(settings_.files.get(), settings_.sessionFile, token_,
                    [file = settings_.sessionFile](bool written) {
                        if (!written) {
                            logLine("social: the session could not be kept for the next start");
                            return;
                        }
                        std::error_code ec;
                        std::filesystem::permissions(file,
                                                     std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write,
                                                     std::filesystem::perm_options::replace, ec);
                    });
    }

    // Finished dialogs are first moved out of the map and their listeners called after the loop,
    // because a listener may open or cancel a dialog and so change dialogs_ during the walk.
    void pollDialogs() {
        std::vector<std::pair<std::function<void(const std::string&)>, std::string>> done;
        const double now = settings_.nowMs();
        for (auto it = dialogs_.begin(); it != dialogs_.end();) {
            Dialog& d = it->second;
            if (!d.outcome) {
                if (auto received = d.receiver.poll(
                        "<html><body>Done. You can close this window and return to the "
                        "game.</body></html>")) {
                    // The added '&' signs make this a match of a whole parameter: "&state=ab&" is
                    // found in "&state=ab&x=1&" but not in "&state=abc&" or "&xstate=ab&".
                    const std::string expected = "state=" + d.state;
                    if (received->path == "/dialog-done" &&
                        ("&" + received->query + "&").find("&" + expected + "&") !=
                            std::string::npos) {
                        d.outcome = withoutState(received->query);
                    } else {
                        // The outcome stays unset, so the dialog goes on waiting; a browser's own
                        // request for an icon does not end it.
                        logLine("social: a dialog answer without our check was ignored");
                    }
                } else if (now - d.startedMs > kDialogLimitMs) {
                    d.outcome = "error_code=timeout";
                }
            }
            if (d.outcome) {
                done.emplace_back(std::move(d.onOutcome), *d.outcome);
                it = dialogs_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [listener, outcome] : done)
            if (listener) listener(outcome);
    }

    std::shared_ptr<HttpClient> http_;
    // Not owned: the opener must outlive this object.
    UrlOpener& urls_;
    GraphSettings settings_;
    // Empty means logged out.
    std::string token_;
    DeviceLogin device_;
    std::map<long long, Dialog> dialogs_;
    long long lastDialog_ = 0;
    std::map<long long, HttpCall> calls_;  // Graph requests on their way
    long long lastCall_ = 0;
    // Only this object owns the flag; callbacks and handles keep weak pointers to it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// `urls` is kept by reference and must outlive the returned object.
std::unique_ptr<SocialNetwork> createGraphSocialNetwork(std::shared_ptr<HttpClient> http,
                                                        UrlOpener& urls, GraphSettings settings) {
    return std::make_unique<GraphSocialNetwork>(std::move(http), urls, std::move(settings));
}

}  // namespace kb
