// A whole session with recognisable secrets (the player's access token, the device's push
// token): log-in, score, story and message posts, an invite dialog, push registration and the
// harness's outputs. Afterwards every log line, event, opened link, harness output and every
// file under the documents and temporary directories is searched: the access token may be in
// the session file "fb-session" and nowhere else; the push token nowhere at all.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/seams.h"
#include "helpers/fault_server.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_graph.h"
#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "social/fb_helper.h"
#include "storage/log_capture.h"

namespace kb {
namespace {

using namespace std::chrono_literals;

// Both tokens are long and unlike any ordinary text, so a hit in the search below can only be a
// leak and not a chance match.
constexpr const char* kAccessToken = "ACCESSTOKEN-SECRET-5e6f7a8b";
constexpr const char* kDeviceToken = "DEVICETOKEN-SECRET-0c1d2e3f";

// The social service and the push service on one TLS loopback host.
struct SocialAndPushHost {
    // Declared before the server, so it is destroyed after it.
    testing::SelfSignedCertificate cert;
    std::unique_ptr<testing::LoopbackServer<httplib::SSLServer>> srv;
    // Raised on a server thread and read by the test's thread, hence atomic.
    std::atomic<int> registrations{0};

    // Gives false when the certificate cannot be made or the server does not start. One handler
    // keeps a pointer to this object, so the host must stay where it is while the server runs.
    bool start(const std::filesystem::path& dir) {
        if (!cert.make(dir, "host")) return false;
        srv = std::make_unique<testing::LoopbackServer<httplib::SSLServer>>(cert.cert.c_str(),
                                                                            cert.key.c_str());
        // httplib tries handlers in the order they were registered, so the exact paths have to
        // come before the "/v2.6/.*" patterns, which would otherwise answer the log-in requests
        // with generic replies.
        auto& s = srv->server;
        s.Post("/v2.6/device/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"code":"DEV1","user_code":"ABCD-1234",)"
                            R"("verification_uri":"https://example.test/device","interval":1,)"
                            R"("expires_in":600})",
                            "application/json");
        });
        // Hands out the token at the first poll, so the log-in needs no one to confirm a code.
        s.Post("/v2.6/device/login_status", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(R"({"access_token":")") + kAccessToken + R"("})",
                            "application/json");
        });
        s.Get("/v2.6/me", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"id":"42","name":"Ada","first_name":"Ada"})", "application/json");
        });
        s.Get("/v2.6/.*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"data":[]})", "application/json");
        });
        s.Post("/v2.6/.*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"id":"42_777"})", "application/json");
        });
        // The count goes up before the reply is sent, so a count of 1 does not yet mean that the
        // game has its answer.
        s.Post("/json/1.3/registerDevice", [this](const httplib::Request&, httplib::Response& res) {
            ++registrations;
            res.set_content(R"({"status_code":200})", "application/json");
        });
        return srv->start();
    }
};

// One searchable piece of text and where it came from. For a file that is its full path, which the
// search uses to recognise the session file.
struct Haystack {
    std::string where, text;
};

void addFilesUnder(const std::filesystem::path& dir, std::vector<Haystack>& into) {
    std::error_code ec;
    // The error_code forms do not throw: a missing directory adds nothing, and an error on the way
    // ends the walk. The plain ++ would throw instead.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        into.push_back({it->path().string(), readWholeFile(it->path()).value_or("")});
    }
}

TEST(Secrets, AWholeSessionKeepsEveryTokenOutOfLogsEventsOutputsAndFiles) {
    test::TempDir certs;
    SocialAndPushHost host;
    ASSERT_TRUE(host.start(certs.path())) << "openssl is needed (scripts/install-deps)";
    const std::string base = host.srv->url("", "https");

    // Created before the game, so that the lines logged during construction and start-up are
    // searched too.
    testing::LogCapture log;
    test::HeadlessOptions o;
    // The start is held back because the hosts, the HTTP client and the analytics below must be in
    // place before startGame uses them.
    o.start = false;  // a test build: its debug log is the most talkative
    test::HeadlessGame g(o);
    Game& game = g.game();
    game.settings.values["pushHost"] = base;
    // The host's certificate is self-signed and in no system store, so the client is given it
    // explicitly.
    game.services.http = createCurlHttpClient(HttpClientConfig{2000, 5000, host.cert.cert});
    // The event file lies in the documents directory, so events are searched twice: in memory and
    // as written to disk.
    game.services.analytics = createFileAnalytics((game.paths.documents / "events.log").string());
    test::useGraphNetwork(game, base + "/v2.6", base, "100000000000017");
    ASSERT_TRUE(startGame(game));
    g.wait(1100);  // past the start-up's silent log-out

    auto runFor = [&](auto done) { return g.waitUntil(done); };
    fbLogin(game, "secrets");
    // The posts below are worth testing only with a token in hand, so the test stops here without
    // one.
    ASSERT_TRUE(runFor([&] { return fbIsLoggedIn(game); })) << "the log-in never finished";
    fbPostScore(game, 7);
    fbPostStory(game, "solve", "word", "https://stories.example/word/apple");
    int posted = 0;
    fbPostMessage(game,
                  FbPostMessage{"sharerank", "I am a word wizard", "Kellaby",
                                "https://social.example/g17", false},
                  [&](bool) { ++posted; });
    game.fbHelper->openFeedDialog("Two pictures, one word", "https://social.example/g17", "invite",
                                  nullptr);
    auto invite = game.services.social->showDialog("apprequests", {{"message", "Play with me"}},
                                                   [](const std::string&) {});
    game.services.notifications->reportDeviceToken(kDeviceToken);
    // Waits for the message callback, the push registration and an empty request queue together,
    // since any one of them can come first.
    ASSERT_TRUE(runFor([&] {
        return posted > 0 && host.registrations > 0 && game.services.http->pendingCount() == 0;
    }));
    // Gives late log lines and file writes time to land before the search.
    g.wait(500);

    // The harness's outputs of the same session.
    const auto out = game.paths.temporary / "outputs";
    // Lies under the temporary directory, so addFilesUnder picks up the outputs with the rest. The
    // folder must exist before the script writes into it.
    std::filesystem::create_directories(out);
    std::istringstream script("tree " + (out / "tree.txt").string() + "\nstate " +
                              (out / "state.txt").string() + "\nnotify list " +
                              (out / "notifications.txt").string() + "\n");
    ASSERT_EQ(runScript(game, script), 0);

    std::vector<Haystack> hay;
    for (const auto& line : log.lines()) hay.push_back({"log", line});
    for (const auto& e : game.services.analytics->events) hay.push_back({"event", e});
    for (const auto& u : game.services.urls->opened) hay.push_back({"opened link", u});
    addFilesUnder(game.paths.documents, hay);
    addFilesUnder(game.paths.temporary, hay);
    // Every check in the loop below passes on an empty list, so this makes sure there was
    // something to search.
    ASSERT_GT(hay.size(), 10u);

    bool sessionHoldsToken = false;
    for (const Haystack& h : hay) {
        EXPECT_EQ(h.text.find(kDeviceToken), std::string::npos) << "device token in " << h.where;
        // The whole path is compared, so a file of the same name elsewhere gets no exemption. The
        // device token is checked before this and is forbidden in the session file too.
        const bool isSession = h.where == (game.paths.documents / "fb-session").string();
        if (isSession) {
            sessionHoldsToken = h.text.find(kAccessToken) != std::string::npos;
        } else {
            EXPECT_EQ(h.text.find(kAccessToken), std::string::npos)
                << "access token in " << h.where;
        }
    }
    // Also fails when the session file is missing, as the flag then stays false.
    EXPECT_TRUE(sessionHoldsToken) << "the session file must keep the access token";
    EXPECT_EQ(host.registrations.load(), 1);
}

}  // namespace
}  // namespace kb
