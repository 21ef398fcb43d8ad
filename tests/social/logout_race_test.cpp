// A log-out while an operation of the social gateway is still out, against the real network on
// a loopback Graph host: whatever answers arrive later, the player stays logged out, the
// operation ends once as a failure (so its button is free again) and nothing more is asked.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/game.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_graph.h"
#include "helpers/loopback_server.h"
#include "platform/http_client.h"
#include "social/fb_helper.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using namespace std::chrono_literals;

// The Graph service: the device log-in is granted at the first look; while held, the player's
// calls ("me", the posts, the score list) wait at the host until the test lets them answer.
struct HeldGraph {
    testing::LoopbackServer<> srv;
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    int arrived = 0;  // player calls that reached the host

    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        released.notify_all();
    }
    int arrivals() {
        std::lock_guard<std::mutex> lock(mutex);
        return arrived;
    }
    bool start() {
        auto& s = srv.server;
        s.Post("/device/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"code":"DEV1","user_code":"ABCD-1234",)"
                            R"("verification_uri":"https://example.test/device","interval":1})",
                            "application/json");
        });
        s.Post("/device/login_status", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"access_token":"PLAYER-TOKEN"})", "application/json");
        });
        // Each answer is a success, so only the gateway can refuse it.
        auto player = [this](const std::string& body) {
            return [this, body](const httplib::Request&, httplib::Response& res) {
                std::unique_lock<std::mutex> lock(mutex);
                ++arrived;
                released.wait_for(lock, 10s, [this] { return !holding; });
                res.set_content(body, "application/json");
            };
        };
        s.Get("/me", player(R"({"id":"42","name":"Ada"})"));
        s.Post("/42/scores", player("true"));
        s.Post("/me/feed", player(R"({"id":"42_7"})"));
        s.Post(R"(/42/[a-z]+:[a-z]+)", player(R"({"id":"story_9"})"));
        s.Get(R"(/\d+/scores)", player(R"({"data":[{"score":5,"user":{"id":"42"}}]})"));
        return srv.start();
    }
};

// The game's real HTTP client, noting every request started.
class NotingHttp final : public HttpClient {
  public:
    explicit NotingHttp(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) {}
    HttpCall send(HttpRequest request, std::function<void(const HttpResponse&)> done) override {
        started.push_back(request.url.substr(0, request.url.find('?')));
        return inner_->send(std::move(request), std::move(done));
    }
    void poll() override { inner_->poll(); }
    std::size_t pendingCount() const override { return inner_->pendingCount(); }
    void cancel(long long id) override { inner_->cancel(id); }
    bool isPending(long long id) const override { return inner_->isPending(id); }
    std::vector<std::string> started;

  private:
    std::shared_ptr<HttpClient> inner_;
};

class LogoutRaceTest : public ::testing::Test {
  protected:
    LogoutRaceTest() : g(test::HeadlessOptions{.start = false}) {}

    void SetUp() override {
        ASSERT_TRUE(graph.start());
        Game& game = g.game();
        game.settings.values["fbAppId"] = "777";
        http = std::make_shared<NotingHttp>(createCurlHttpClient());
        game.services.http = http;
        test::useGraphNetwork(game, graph.srv.url(""), "https://dialogs.example.test", "777");
        ASSERT_TRUE(startGame(game));
        fb = std::dynamic_pointer_cast<FbHelper>(game.fbHelper);
        ASSERT_TRUE(fb);
        wait(2000);  // past the start-up's silent log-out
    }
    void TearDown() override { graph.release(); }

    std::filesystem::path sessionFile() { return g.game().paths.documents / "fb-session"; }
    void wait(double ms) { test::waitLive(g, ms); }
    template <typename F>
    bool waitFor(F done, double ms = 20000) {
        return test::waitLiveFor(g, done, ms);
    }
    // Frames until no request is out any more, then a little longer.
    void settle() {
        waitFor([this] { return http->pendingCount() == 0; });
        wait(500);
    }
    void logIn() {
        std::optional<FbResult> in;
        fb->login("test", [&](const FbResult& r) { in = r; });
        ASSERT_TRUE(waitFor([&] { return in.has_value(); }));
        ASSERT_TRUE(in->success) << in->errorMessage;
    }

    test::HeadlessGame g;
    HeldGraph graph;
    std::shared_ptr<NotingHttp> http;
    std::shared_ptr<FbHelper> fb;
};

using Operation = std::function<void(FbHelper&, FbListener)>;

struct NamedOperation {
    const char* name;
    Operation start;
};

const NamedOperation kOperations[] = {
    {"log-in", [](FbHelper& fb, FbListener l) { fb.login("mainmenu", std::move(l)); }},
    {"score post", [](FbHelper& fb, FbListener l) { fb.postScore(5, std::move(l)); }},
    {"message post",
     [](FbHelper& fb, FbListener l) {
         fb.postMessage({"bonuscoinsstatus", "Playing", "", "https://example.test/g", false},
                        std::move(l));
     }},
    {"story post",
     [](FbHelper& fb, FbListener l) {
         fb.postStory("solve", {{"question", "https://og.example.test/q?i=4"}}, std::move(l));
     }},
    {"friends' scores",
     [](FbHelper& fb, FbListener l) { fb.getFriendScores(false, "highscores", std::move(l)); }},
};

// When the log-out comes: while the operation's first player call waits at the host (the log-in
// it needed first, or its own call), or in the same frame as the operation, before the network
// has answered anything.
enum class When { whileHeld, atOnce };

TEST_F(LogoutRaceTest, ALogOutEndsEveryOperationStartedBeforeIt) {
    struct Row {
        const NamedOperation* op;
        bool loggedInFirst;
        When when;
    };
    std::vector<Row> rows;
    for (const NamedOperation& op : kOperations) {
        rows.push_back({&op, false, When::whileHeld});
        rows.push_back({&op, true, When::whileHeld});
        rows.push_back({&op, true, When::atOnce});
    }
    Game& game = g.game();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.op->name) + (row.loggedInFirst ? ", logged in" : "") +
                     (row.when == When::atOnce ? ", log-out at once" : ", log-out while held"));
        if (row.loggedInFirst) logIn();
        // Kept by the listener: an outcome heard late must not outlive its row's record.
        auto heardRef = std::make_shared<std::vector<FbResult>>();
        const std::vector<FbResult>& heard = *heardRef;
        const int before = graph.arrivals();
        graph.hold();
        row.op->start(*fb, [heardRef](const FbResult& r) { heardRef->push_back(r); });
        if (row.when == When::whileHeld) {
            ASSERT_TRUE(waitFor([&] { return graph.arrivals() > before; }));
        }
        // As the settings menu logs out.
        game.db->lock("fb_loggedin");
        fb->logOut("settings", false);
        const std::size_t startedBefore = http->started.size();
        graph.release();
        settle();

        ASSERT_EQ(heard.size(), 1u) << "one outcome, however late the answers";
        EXPECT_FALSE(heard[0].success);
        EXPECT_FALSE(fb->logged());
        EXPECT_TRUE(fb->userId().empty());
        EXPECT_FALSE(game.services.social->isLoggedIn());
        EXPECT_FALSE(game.db->isUnlocked("fb_loggedin"));
        EXPECT_FALSE(std::filesystem::exists(sessionFile()));
        EXPECT_EQ(std::vector<std::string>(http->started.begin() + static_cast<long>(startedBefore),
                                           http->started.end()),
                  std::vector<std::string>{})
            << "nothing is asked on behalf of the session that ended";
    }
}

// A log-in after the log-out is the player's new one: it does not join the old log-in, whose
// late answer neither finishes it nor counts for itself.
TEST_F(LogoutRaceTest, ALogInAfterTheLogOutIsItsOwn) {
    std::vector<std::string> heard;
    graph.hold();
    fb->login("mainmenu",
              [&](const FbResult& r) { heard.push_back(r.success ? "old ok" : "old failed"); });
    ASSERT_TRUE(waitFor([&] { return graph.arrivals() == 1; }));
    fb->logOut("settings", true);
    EXPECT_EQ(heard, (std::vector<std::string>{"old failed"}));
    fb->login("mainmenu",
              [&](const FbResult& r) { heard.push_back(r.success ? "new ok" : "new failed"); });
    ASSERT_TRUE(waitFor([&] { return graph.arrivals() == 2; }));
    graph.release();
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"old failed", "new ok"}));
    EXPECT_TRUE(fb->logged());
    EXPECT_EQ(fb->userId(), "42");
    EXPECT_TRUE(g.game().db->isUnlocked("fb_loggedin"));
}

}  // namespace
}  // namespace kb
