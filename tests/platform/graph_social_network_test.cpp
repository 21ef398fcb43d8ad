/*
 * Runs the Graph client against an HTTP service on the loopback interface, through device log-in,
 * kept session, requests and a browser dialog, and then checks the scripted network that needs no
 * service. Time for the log-in is simulated: the network reads nowMs, and frame() moves it while
 * polling first the HTTP client and then the network. The session file in the fixture's directory
 * is what carries a log-in from one network object to the next within a test. The service's
 * handlers run on other threads than the test, so settings such as the outcome are changed between
 * log-ins.
 */
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "helpers/loopback_server.h"
#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "platform/social_network.h"
#include "platform/system_services.h"
#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::LoopbackServer;
using testing::TestDir;

// The log test searches the captured lines for this text, so it must be one that cannot turn up
// there by chance.
constexpr const char* kUserToken = "USER-TOKEN-5f3a9c";

// A Graph service on 127.0.0.1 that speaks the device log-in and a few paths. `outcome` says
// how the log-in ends once the player has looked at the code for `pollsBeforeOutcome` polls.
struct FakeGraph {
    // Any value but "grant" and "deny" behaves as "pending".
    std::string outcome = "grant";  // "grant", "deny", "pending"
    int pollsBeforeOutcome = 2;
    int expiresIn = 600;
    bool numbersAsText = false;  // "interval":"1", "error_subcode":"1349174", …
    // Atomic because the service's threads count while the test reads them or sets them back.
    std::atomic<int> statusPolls{0}, codeRequests{0};
    LoopbackServer<> srv;

    bool start() {
        auto& s = srv.server;
        s.Post("/device/login", [this](const httplib::Request& req, httplib::Response& res) {
            ++codeRequests;
            // A log-in gets a code only if the app id and client token arrive joined by a bar and
            // the permissions joined by a comma in the order given, which checks the client's
            // request without a separate test.
            if (req.get_param_value("access_token") != "APP|CLIENT" ||
                req.get_param_value("scope") != "publish_actions,user_likes") {
                res.status = 400;
                res.set_content(R"({"error":{"message":"bad app"}})", "application/json");
                return;
            }
            // Puts quotes around the numbers or nothing at all: "interval":"1" or "interval":1.
            const std::string q = numbersAsText ? "\"" : "";
            res.set_content(R"({"code":"DEV1","user_code":"ABCD-1234",)"
                            R"("verification_uri":"https://example.test/device","interval":)" +
                                q + "1" + q + R"(,"expires_in":)" + q + std::to_string(expiresIn) +
                                q + "}",
                            "application/json");
        });
        s.Post("/device/login_status", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("code") != "DEV1") {
                res.status = 400;
                return;
            }
            // With pollsBeforeOutcome at 2 the first two polls are told to wait and the third gets
            // the outcome, as the counter is raised before it is compared.
            const bool decided = ++statusPolls > pollsBeforeOutcome;
            const std::string pending = numbersAsText ? R"("1349174")" : "1349174";
            if (decided && outcome == "grant") {
                res.set_content(std::string(R"({"access_token":")") + kUserToken + R"("})",
                                "application/json");
            } else if (decided && outcome == "deny") {
                res.status = 400;
                res.set_content(R"({"error":{"code":31,"error_subcode":1349173}})",
                                "application/json");
            } else {
                // Waiting and refusal share status 400 and code 31, so the client can tell them
                // apart only by error_subcode.
                res.status = 400;
                res.set_content(R"({"error":{"code":31,"error_subcode":)" + pending + "}}",
                                "application/json");
            }
        });
        s.Get("/me", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with the player only if the session's token came along, so a good answer
            // from this path proves that the client added it.
            if (req.get_param_value("access_token") != kUserToken) {
                res.status = 400;
                res.set_content(R"({"error":{"message":"Invalid OAuth access token"}})",
                                "application/json");
                return;
            }
            res.set_content(R"({"id":"42","name":"Ada"})", "application/json");
        });
        s.Post("/42/scores", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("score") == "7" ? "true" : "false", "text/plain");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html><body>Error</body></html>", "text/html");
        });
        return srv.start();
    }
};

class GraphSocialTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(graph.start()); }

    // Makes a network as a fresh start of the game would, with the same session file, client and
    // clock. Its callbacks capture the fixture, so it must be gone before the fixture is.
    std::unique_ptr<SocialNetwork> network() {
        GraphSettings s;
        s.graphBase = graph.srv.url("");
        s.dialogBase = "https://dialogs.example.test";
        s.appId = "APP";
        s.clientToken = "CLIENT";
        s.sessionFile = dir / "fb-session";
        s.nowMs = [this] { return nowMs; };
        auto n = createGraphSocialNetwork(http, *urls, s);
        n->showDeviceCode = [this](const DeviceCodePrompt& p) { shown = p; };
        n->hideDeviceCode = [this] { ++hidden; };
        return n;
    }

    // One frame: the client and the network are polled, and the clock moves `ms` unless a
    // transfer is on its way, so a busy machine cannot make the log-in's clock outrun its
    // answers. The sleep is real time for the client's thread.
    void frame(SocialNetwork& n, double ms = 100) {
        if (http->pendingCount() == 0) nowMs += ms;
        http->poll();
        n.poll();
        std::this_thread::sleep_for(2ms);
    }

    // Logs in and runs frames until a phase arrives (or 600 simulated seconds pass).
    std::optional<std::string> logIn(SocialNetwork& n) {
        std::optional<std::string> phase;
        n.login({"publish_actions", "user_likes"}, [&](const std::string& p) { phase = p; });
        for (int i = 0; i < 6000 && !phase; ++i) frame(n);
        return phase;
    }

    SocialAnswer ask(SocialNetwork& n, const std::string& path, const std::string& method,
                     const SocialParams& params = {}) {
        std::optional<SocialAnswer> answer;
        // Held until the answer is there, because a dropped call is cancelled.
        auto call = n.request(path, method, params, [&](const SocialAnswer& a) { answer = a; });
        // Frames of 1 ms keep the simulated clock nearly still: 3000 of them add at most 3 s,
        // while their sleeps allow at least 6 real seconds for the transfer.
        for (int i = 0; i < 3000 && !answer; ++i) frame(n, 1);
        EXPECT_TRUE(answer.has_value()) << path;
        // A missing answer has been recorded as a failure by now; the empty one lets the test go
        // on without reading an unset optional.
        return answer.value_or(SocialAnswer{});
    }

    FakeGraph graph;
    TestDir dir;
    double nowMs = 0;
    std::shared_ptr<HttpClient> http = createCurlHttpClient();
    std::unique_ptr<UrlOpener> urls = createRecordingUrlOpener();
    std::optional<DeviceCodePrompt> shown;
    int hidden = 0;
};

TEST_F(GraphSocialTest, DeviceLogInShowsTheCodeKeepsThePrivateSessionAndStartsLoggedInNextTime) {
    LogCapture logs;
    auto n = network();
    EXPECT_FALSE(n->busy());
    // A log-in may be started with no listener, and it counts as busy all the same.
    n->login({"publish_actions", "user_likes"}, nullptr);
    EXPECT_TRUE(n->busy()) << "a device log-in needs the frame loop awake";
    n->logout();
    EXPECT_EQ(logIn(*n), "login");
    EXPECT_FALSE(n->busy());
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->code, "ABCD-1234");
    EXPECT_EQ(shown->address, "https://example.test/device");
    // Only a lower bound is held, since two log-ins were begun on this network.
    EXPECT_GE(hidden, 1);
    EXPECT_TRUE(n->isLoggedIn());
    EXPECT_EQ(readWholeFile(dir / "fb-session"), kUserToken);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "fb-session").c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and shuts out
    // everybody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The session's token goes with every request.
    const SocialAnswer me = ask(*n, "me", "GET");
    EXPECT_EQ(me.text, R"({"id":"42","name":"Ada"})");
    EXPECT_FALSE(me.notJson);

    // The next start is logged in at once, without a new code.
    auto again = network();
    EXPECT_TRUE(again->isLoggedIn());
    // Taken before the second log-in, so that the check further down can show that no new code was
    // asked for.
    const int codes = graph.codeRequests;
    std::optional<std::string> phase;
    again->login({"publish_actions", "user_likes"}, [&](const std::string& p) { phase = p; });
    // The answer waits for the next poll: the frame loop must stay awake for it.
    EXPECT_TRUE(again->busy());
    // Only the network is polled, not the HTTP client, so the outcome has to come from the kept
    // session and not from the service.
    again->poll();
    EXPECT_EQ(phase, "login");
    EXPECT_FALSE(again->busy());
    EXPECT_EQ(graph.codeRequests, codes);

    for (const auto& line : logs.lines())
        EXPECT_EQ(line.find(kUserToken), std::string::npos) << line;

    again->logout();
    EXPECT_FALSE(again->isLoggedIn());
    EXPECT_FALSE(std::filesystem::exists(dir / "fb-session"));
}

TEST_F(GraphSocialTest, ADeniedExpiredOrCancelledLogInFailsAndKeepsNothing) {
    graph.outcome = "deny";
    auto denied = network();
    EXPECT_EQ(logIn(*denied), "loginFailed");
    EXPECT_FALSE(denied->isLoggedIn());

    graph.outcome = "pending";
    // The service would go on saying "pending", so it is the code's life of 5 s that ends this
    // log-in.
    graph.expiresIn = 5;
    auto expired = network();
    EXPECT_EQ(logIn(*expired), "loginFailed");
    EXPECT_GE(nowMs, 5000);

    // A long life again, so that the code cannot run out before cancelLogin() is called.
    graph.expiresIn = 600;
    auto cancelled = network();
    std::optional<std::string> phase;
    cancelled->login({"publish_actions", "user_likes"}, [&](const std::string& p) { phase = p; });
    for (int i = 0; i < 200 && !shown; ++i) frame(*cancelled);
    cancelled->cancelLogin();
    frame(*cancelled);
    EXPECT_EQ(phase, "loginFailed");
    EXPECT_FALSE(std::filesystem::exists(dir / "fb-session"));
}

// Numbers the service sends as text take their defaults instead of ending the game: the first
// look waits the default 5 s, and an error whose subcode cannot be read counts as a refusal.
TEST_F(GraphSocialTest, DeviceLogInNumbersSentAsTextTakeTheirDefaults) {
    graph.numbersAsText = true;
    struct Case {
        const char* outcome;
        int pollsBeforeOutcome;
        const char* phase;
    };
    // One look settles both cases. "grant" with 0 polls is decided at once, as 1 > 0. "pending" is
    // still undecided, as 1 > 5 is false, and its subcode arrives as text, so the client takes it
    // for a refusal.
    for (const Case c : {Case{"grant", 0, "login"}, Case{"pending", 5, "loginFailed"}}) {
        SCOPED_TRACE(c.outcome);
        graph.outcome = c.outcome;
        graph.pollsBeforeOutcome = c.pollsBeforeOutcome;
        // The service is shared by both rounds, and the count of looks is checked in each.
        graph.statusPolls = 0;
        const double start = nowMs;
        auto n = network();
        EXPECT_EQ(logIn(*n), c.phase);
        // One look, after the default interval (the text said 1 s).
        EXPECT_EQ(graph.statusPolls, 1);
        EXPECT_GE(nowMs - start, 5000);
        // Removes the session kept by the granted round; otherwise the next network would start
        // logged in and never look at the service.
        n->logout();
    }
}

TEST_F(GraphSocialTest, AnswersThatAreNotJsonAreMarkedAndALostConnectionIsAFailure) {
    auto n = network();
    ASSERT_EQ(logIn(*n), "login");
    const SocialAnswer posted = ask(*n, "42/scores", "POST", {{"score", "7"}});
    EXPECT_EQ(posted.text, "true");
    // A bare true is valid JSON by itself, yet it is marked notJson, so callers must compare the
    // text of such an answer.
    EXPECT_TRUE(posted.notJson);
    EXPECT_FALSE(posted.failed);
    EXPECT_EQ(ask(*n, "42/scores", "POST", {{"score", "8"}}).text, "false");

    const SocialAnswer page = ask(*n, "broken", "GET");
    EXPECT_TRUE(page.notJson);
    // The body of a page sent with status 500 is handed over unchanged.
    EXPECT_EQ(page.text, "<html><body>Error</body></html>");

    // From here on nothing listens at the service's address, so the request cannot get any answer
    // at all.
    graph.srv.stop();
    const SocialAnswer lost = ask(*n, "me", "GET");
    EXPECT_TRUE(lost.failed);
}

TEST_F(GraphSocialTest, ADialogOpensInTheBrowserAndItsOutcomeComesBackOnlyWithOurCheck) {
    auto n = network();
    std::optional<std::string> outcome;
    // The dialog's handle is kept to the end of the test, as its callback has to stay alive over
    // both visits.
    auto call = n->showDialog("apprequests", {{"message", "Play with me"}},
                              [&](const std::string& o) { outcome = o; });
    ASSERT_EQ(urls->opened.size(), 1u);
    const std::string opened = urls->opened[0];
    EXPECT_EQ(opened.rfind("https://dialogs.example.test/dialog/apprequests?app_id=APP", 0), 0u)
        << opened;
    // The redirect address, as the browser would follow it.
    const auto start = opened.find("redirect_uri=") + 13;
    // If redirect_uri is the last parameter, end is npos and substr still takes the rest of the
    // address.
    const auto end = opened.find('&', start);
    std::string redirect = opened.substr(start, end - start);
    // Undoes the percent encoding in place: %3A is cut to the one character 0x3A, a colon.
    for (std::size_t p; (p = redirect.find('%')) != std::string::npos;)
        redirect.replace(p, 3, 1,
                         static_cast<char>(std::stoi(redirect.substr(p + 1, 2), nullptr, 16)));
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_EQ(redirect.rfind(prefix, 0), 0u) << redirect;
    // stoi stops at the slash behind the port, so only the digits are read.
    const int port = std::stoi(redirect.substr(prefix.size()));
    // Keeps the query along with the path, because the query holds the check that the network
    // expects back.
    const std::string path = redirect.substr(redirect.find('/', prefix.size()));

    // Visits the address as a browser would. Get() blocks until it is answered, so it runs on
    // another thread while this one goes on with frames; one more frame follows so that an outcome
    // can be delivered. A visit without an answer gives 0.
    auto browse = [&](const std::string& target) {
        auto reply = std::async(std::launch::async, [port, target] {
            httplib::Client c("127.0.0.1", port);
            auto r = c.Get(target.c_str());
            return r ? r->status : 0;
        });
        while (reply.wait_for(1ms) != std::future_status::ready) frame(*n, 1);
        frame(*n, 1);
        return reply.get();
    };
    // Someone else on this machine cannot answer for the player.
    EXPECT_EQ(browse("/dialog-done?state=guess&request=1"), 200);
    // The visit with a wrong state got status 200 like a real one, so only the unset outcome shows
    // that it was ignored.
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(browse(path + "&request=123&to%5B0%5D=5"), 200);
    // The outcome is what follows the check in the query, without the leading ampersand and still
    // percent-encoded.
    EXPECT_EQ(outcome, "request=123&to%5B0%5D=5");
}

TEST(ScriptedSocial, AnswersEachRequestByItsPathAndMasksTokens) {
    ScriptedSocialNetwork n;
    std::vector<std::string> phases;
    // Two operations open the session in the same frame: each hears the outcome once.
    n.login({"publish_actions"}, [&](const std::string& p) { phases.push_back("a:" + p); });
    // Both listeners are kept, and they hear the outcome in the order in which they asked.
    n.login({"publish_actions"}, [&](const std::string& p) { phases.push_back("b:" + p); });
    n.poll();
    EXPECT_TRUE(phases.empty());
    EXPECT_TRUE(n.loginWaiting());
    n.grantLogin();
    n.poll();
    EXPECT_EQ(phases, (std::vector<std::string>{"a:login", "b:login"}));

    n.answer("10001/scores", "false");
    // A held path stays unanswered through polls until it is released; other requests are not held
    // up by it, so the later score is answered first.
    n.hold("me");
    std::vector<std::string> answers;
    auto me = n.request("me", "GET", {}, [&](const SocialAnswer& a) { answers.push_back(a.text); });
    auto score =
        n.request("/10001/scores", "POST", {{"score", "3"}, {"access_token", "APP|SECRET"}},
                  [&](const SocialAnswer& a) { answers.push_back(a.text); });
    auto dropped = n.request("10001/mirrowix:solve", "POST", {},
                             [&](const SocialAnswer& a) { answers.push_back(a.text); });
    dropped.cancel();
    n.poll();
    EXPECT_EQ(answers, std::vector<std::string>{"false"});
    n.release("me");
    n.poll();
    EXPECT_EQ(answers,
              (std::vector<std::string>{"false", R"({"id":"10001","name":"Test Player"})"}));
    // The cancelled request never answered but is still in the record, which makes three.
    ASSERT_EQ(n.requests.size(), 3u);
    // The path was given as "/10001/scores"; the record drops the leading slash.
    EXPECT_EQ(n.requests[1].path, "10001/scores");
    // Params keep their order, so index 1 is the access token, recorded only as a mask.
    EXPECT_EQ(n.requests[1].params[1].second, "***");
}

}  // namespace
}  // namespace kb
