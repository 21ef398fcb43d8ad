// A whole social session of the game with a recognisable access token, and a search for it in
// every place the game writes: the player's access token may be kept only in its session file,
// and every call, the score post included, carries it. An app token offered to the game goes
// nowhere at all.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/frame_step.h"
#include "core/game.h"
#include "core/seams.h"
#include "engine/tree_dump.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_graph.h"
#include "helpers/loopback_server.h"
#include "helpers/play_script.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "social/fb_helper.h"
#include "storage/log_capture.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kAccessToken = "ACCESS-TOKEN-dummy-7c1e90";
constexpr const char* kAppToken = "APP-TOKEN-dummy-3b9d44";

// Every regular file under `root` whose bytes hold `needle`, as paths relative to `root`.
std::vector<std::string> filesHolding(const fs::path& root, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (readWholeFile(it->path()).value_or("").find(needle) != std::string::npos)
            found.push_back(fs::relative(it->path(), root).string());
    }
    return found;
}

// The Graph service of the session on 127.0.0.1: it grants the device log-in at the first look
// and checks that each call carries the token it needs.
struct SessionGraph {
    testing::LoopbackServer<> srv;
    std::vector<std::string> seen;  // "METHOD path" of every call that carried the right token
    std::mutex mutex;

    void note(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(req.method + " " + req.path);
    }
    bool start() {
        auto& s = srv.server;
        auto json = [](httplib::Response& res, const std::string& body) {
            res.set_content(body, "application/json");
        };
        s.Post("/device/login", [json](const httplib::Request&, httplib::Response& res) {
            json(res, R"({"code":"DEV1","user_code":"ABCD-1234",)"
                      R"("verification_uri":"https://example.test/device","interval":1,)"
                      R"("expires_in":600})");
        });
        s.Post("/device/login_status", [json](const httplib::Request&, httplib::Response& res) {
            json(res, std::string(R"({"access_token":")") + kAccessToken + R"("})");
        });
        // Every call must carry the player's token, the score post too.
        auto authorised = [this](const httplib::Request& req, httplib::Response& res,
                                 const char* want) {
            if (req.get_param_value("access_token") == want) {
                note(req);
                return true;
            }
            res.status = 400;
            res.set_content(R"({"error":{"message":"Invalid OAuth access token"}})",
                            "application/json");
            return false;
        };
        s.Get("/me", [=](const httplib::Request& req, httplib::Response& res) {
            if (authorised(req, res, kAccessToken)) json(res, R"({"id":"42","name":"Ada"})");
        });
        s.Post("/42/scores", [=](const httplib::Request& req, httplib::Response& res) {
            if (authorised(req, res, kAccessToken)) res.set_content("true", "text/plain");
        });
        s.Post(R"(/42/mirrowix:(\w+))", [=](const httplib::Request& req, httplib::Response& res) {
            if (authorised(req, res, kAccessToken)) json(res, R"({"id":"story-1"})");
        });
        s.Post("/me/feed", [=](const httplib::Request& req, httplib::Response& res) {
            if (authorised(req, res, kAccessToken)) json(res, R"({"id":"42_7"})");
        });
        s.Get(R"(/(\d+)/scores)", [=](const httplib::Request& req, httplib::Response& res) {
            if (authorised(req, res, kAccessToken))
                json(res, R"({"data":[{"score":5,"user":{"id":"42","name":"Ada"}}]})");
        });
        return srv.start();
    }
};

class TokenLeakTest : public ::testing::Test {
  protected:
    TokenLeakTest() : g(test::HeadlessOptions{.start = false}) {}

    void SetUp() override {
        ASSERT_TRUE(graph.start());
        Game& game = g.game();
        game.settings.values["fbAppId"] = "777";
        // The release build's own event log, in the documents directory.
        game.services.analytics =
            createFileAnalytics((game.paths.documents / "events.log").string());
        game.services.http = createCurlHttpClient();
        test::useGraphNetwork(game, graph.srv.url(""), "https://dialogs.example.test", "777");
        ASSERT_TRUE(startGame(game));
        fb = std::dynamic_pointer_cast<FbHelper>(game.fbHelper);
        ASSERT_TRUE(fb);
        // The post dialog, edited and posted at once.
        fb->postDialog = [](const FbPostMessage&, std::function<void(const std::string&)> send,
                            std::function<void()>) { send("Level 15, edited"); };
        wait(2000);  // past the start-up's silent log-out
    }

    void wait(double ms) { test::waitLive(g, ms); }
    template <typename F>
    bool waitFor(F done, double ms = 20000) {
        return test::waitLiveFor(g, done, ms);
    }

    // The browser's visit to the invite dialog's redirect with `outcome`.
    void answerDialog(const std::string& outcome) {
        const auto& opened = g.game().services.urls->opened;
        ASSERT_FALSE(opened.empty());
        const std::string url = opened.back();
        const auto start = url.find("redirect_uri=") + 13;
        std::string redirect = url.substr(start, url.find('&', start) - start);
        for (std::size_t p; (p = redirect.find('%')) != std::string::npos;)
            redirect.replace(p, 3, 1,
                             static_cast<char>(std::stoi(redirect.substr(p + 1, 2), nullptr, 16)));
        const std::string prefix = "http://127.0.0.1:";
        ASSERT_EQ(redirect.rfind(prefix, 0), 0u) << redirect;
        const int port = std::stoi(redirect.substr(prefix.size()));
        const std::string target =
            redirect.substr(redirect.find('/', prefix.size())) + "&" + outcome;
        auto reply = std::async(std::launch::async, [port, target] {
            httplib::Client c("127.0.0.1", port);
            auto r = c.Get(target.c_str());
            return r ? r->status : 0;
        });
        // Frames of no length let the game's listener take the browser's visit; the clock
        // stands, so however long the visit takes, nothing of the game times out meanwhile.
        while (reply.wait_for(1ms) != std::future_status::ready) step(g.game(), 0);
        wait(100);
        EXPECT_EQ(reply.get(), 200);
    }

    testing::LogCapture logs;  // from before the game starts
    test::HeadlessGame g;
    SessionGraph graph;
    std::shared_ptr<FbHelper> fb;
};

TEST_F(TokenLeakTest, TheAccessTokenStaysInTheSessionFileAndTheAppTokenNowhere) {
    Game& game = g.game();
    std::optional<FbResult> login, score, story, direct, shown, invite, friends;
    fb->login("mainmenu", [&](const FbResult& r) { login = r; });
    ASSERT_TRUE(waitFor([&] { return login.has_value(); })) << "the device log-in never ended";
    ASSERT_TRUE(login->success);

    fb->postScore(5, [&](const FbResult& r) { score = r; });
    fb->postStory("solve",
                  {{"question", "https://og.example.test/apps/mirrowix/index.php?o=question&i=4"}},
                  [&](const FbResult& r) { story = r; });
    fb->postMessage(
        {"bonuscoinsstatus", "Playing", "caption", "https://social.example.test/g17/en", false},
        [&](const FbResult& r) { direct = r; });
    fb->postMessage(
        {"shareprogress", "Level 15", "caption", "https://social.example.test/g17/en", true},
        [&](const FbResult& r) { shown = r; });
    fb->getFriendScores(false, "highscores", [&](const FbResult& r) { friends = r; });
    ASSERT_TRUE(waitFor([&] { return score && story && direct && shown && friends; }));
    EXPECT_TRUE(score->success) << score->errorMessage;
    EXPECT_TRUE(story->success) << story->errorMessage;
    EXPECT_TRUE(direct->success) << direct->errorMessage;
    EXPECT_TRUE(shown->success) << shown->errorMessage;
    EXPECT_TRUE(friends->success) << friends->errorMessage;

    fb->openFeedDialog("", "https://social.example.test/g17/en", "highscores",
                       [&](const FbResult& r) { invite = r; });
    wait(100);
    answerDialog("request=991&to%5B0%5D=5");
    ASSERT_TRUE(waitFor([&] { return invite.has_value(); }));
    EXPECT_TRUE(invite->success) << invite->errorMessage;

    // Every place the session wrote to.
    const auto docs = game.paths.documents, tmp = game.paths.temporary;
    EXPECT_EQ(filesHolding(docs, kAccessToken), std::vector<std::string>{"fb-session"});
    EXPECT_TRUE(filesHolding(tmp, kAccessToken).empty());
    EXPECT_TRUE(fs::exists(docs / "events.log"));
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find(kAccessToken), std::string::npos) << line;
    }
    for (const auto& event : game.services.analytics->events) {
        EXPECT_EQ(event.find(kAccessToken), std::string::npos) << event;
    }
    for (const auto& url : game.services.urls->opened) {
        EXPECT_EQ(url.find(kAccessToken), std::string::npos) << url;
    }
    std::ostringstream screen;
    dumpTree(game.stage().root(), screen);
    EXPECT_EQ(screen.str().find(kAccessToken), std::string::npos);

    // The session really ran: each call reached the service with the player's token.
    std::lock_guard<std::mutex> lock(graph.mutex);
    for (const std::string call : {"GET /me", "POST /42/scores", "POST /42/mirrowix:solve",
                                   "POST /me/feed", "GET /777/scores"})
        EXPECT_NE(std::find(graph.seen.begin(), graph.seen.end(), call), graph.seen.end()) << call;
}

// The whole game (the development binary, whose debug lines go to its output too, headless on
// the scripted network) with an app token offered every way earlier versions read one (the
// environment, a token file, the settings file, a setting variable): the score is posted with
// no token of its own, so the network sends the player's, and the app token reaches no request,
// file, mirror or output.
TEST(TokenLeak, AnAppTokenOfferedAnyWayIsNeverSentOrWritten) {
    const Catalogue catalogue = test::shippedCatalogue("en");
    test::TempDir dir;
    const fs::path data = dir.path() / "data", events = dir.path() / "events.tsv",
                   requests = dir.path() / "requests.tsv", urls = dir.path() / "urls.txt",
                   tree = dir.path() / "tree.txt", config = dir.path() / "config",
                   settings = dir.path() / "settings.json", tokenFile = dir.path() / "token";
    fs::create_directories(config / "kellaby");
    { std::ofstream(settings) << R"({"fbAppToken": ")" << kAppToken << R"("})"; }
    { std::ofstream(tokenFile) << kAppToken; }
    { std::ofstream(config / "kellaby" / "fb-app-token") << kAppToken; }
    const std::string env = "env XDG_CONFIG_HOME='" + config.string() +
                            "' KELLABY_FB_APP_TOKEN=" + kAppToken + " KELLABY_FB_APP_TOKEN_FILE='" +
                            tokenFile.string() + "' KELLABY_SETTING_fbAppToken=" + kAppToken;
    const std::string args = "--headless --script - --data-dir '" + data.string() +
                             "' --events-out '" + events.string() + "' --requests-out '" +
                             requests.string() + "' --urls-out '" + urls.string() +
                             "' --settings '" + settings.string() + "'";
    std::string script =
        std::string("wait 1500\n") + "tap 160 176" + "\nwait 100\nsocial grant\nwait 500\n";
    // Logged in, the menu has one button less and its play button stands lower.
    std::string play = test::playScript(catalogue, "en", 1, tree.string());
    play.replace(play.find(test::kTapPlay), std::string(test::kTapPlay).size(), "tap 160 150");
    script += play;
    script += "quit\n";
    const auto run = test::runBinary("kellaby-dev", args, script, dir.path(), env);
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string posts = readWholeFile(requests).value_or("");
    EXPECT_NE(posts.find("POST 10001/mirrowix:solve"), std::string::npos) << posts;
    const auto score = posts.find("POST 10001/scores score=");
    ASSERT_NE(score, std::string::npos) << "the score is posted without an app token: " << posts;
    const std::string scoreLine = posts.substr(score, posts.find('\n', score) - score);
    EXPECT_EQ(scoreLine.find("access_token"), std::string::npos)
        << "the score post carries no token of its own: " << scoreLine;
    EXPECT_EQ(run.output.find(kAppToken), std::string::npos) << run.output;
    for (const fs::path& f : {events, requests, urls, tree})
        EXPECT_EQ(readWholeFile(f).value_or("").find(kAppToken), std::string::npos) << f;
    EXPECT_TRUE(filesHolding(data, kAppToken).empty());
}

}  // namespace
}  // namespace kb
