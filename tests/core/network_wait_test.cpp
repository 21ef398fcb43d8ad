// Waiting for the network in virtual time: answers arrive in the frame after their request
// whatever the host's speed, held social answers are not waited for, and a host that never
// answers ends the wait with what is still missing.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/network_wait.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_server.h"
#include "platform/http_client.h"

namespace kb {
namespace {

using namespace std::chrono_literals;

// A host whose /slow answers after a real-time nap, and whose /held answers once let go.
struct SlowHost {
    testing::LoopbackServer<> srv;
    std::mutex mutex;
    std::condition_variable letGo;
    bool holding = true;

    SlowHost() {
        srv.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(300ms);  // slow in real time, as a distant host is
            res.set_content("slow", "text/plain");
        });
        srv.server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex);
            letGo.wait_for(lock, 10s, [this] { return !holding; });
            res.set_content("held", "text/plain");
        });
    }
    ~SlowHost() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        letGo.notify_all();
    }
};

class NetworkWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.srv.start());
        game().services.http = createCurlHttpClient();
    }
    Game& game() { return g.game(); }
    double now() { return game().stage().now(); }
    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = host.srv.url(path);
        return r;
    }
    int script(const std::string& text) {
        std::istringstream in(text);
        return runScript(game(), in);
    }

    SlowHost host;  // outlives the game, whose client may still be talking to it
    test::HeadlessGame g{test::HeadlessOptions{.start = false}};
};

TEST_F(NetworkWaitTest, AnswersAndTheRequestsTheyStartArriveBeforeTheClockMoves) {
    const double start = now();
    std::vector<double> answeredAt;
    HttpCall second;
    HttpCall first = game().services.http->send(get("/slow"), [&](const HttpResponse& r) {
        EXPECT_EQ(r.body, "slow");
        answeredAt.push_back(now());
        // An answer that asks again: the wait covers the request it starts.
        second = game().services.http->send(get("/slow"), [&](const HttpResponse& again) {
            EXPECT_EQ(again.body, "slow");
            answeredAt.push_back(now());
        });
    });
    ASSERT_EQ(script("net wait 100\n"), 0);
    EXPECT_EQ(answeredAt, (std::vector<double>{start, start}))
        << "both answers came in before the first frame moved the clock";
    EXPECT_NEAR(now(), start + 100, 1e-6);
    EXPECT_EQ(game().services.http->pendingCount(), 0u);
}

TEST_F(NetworkWaitTest, SocialAnswersAreWaitedForButHeldOnesAreNot) {
    test::HeadlessGame& headless = g;
    ScriptedSocialNetwork& social = headless.social();
    social.hold("me");
    std::vector<std::string> heard;
    auto scores = social.request("1/scores", "GET", {}, [&](const SocialAnswer&) {
        heard.push_back("scores");
        // What the answer starts is waited for too.
        game()
            .services.http
            ->send(get("/slow"), [&](const HttpResponse&) { heard.push_back("picture"); })
            .detach();
    });
    auto me = social.request("me", "GET", {}, [&](const SocialAnswer&) { heard.push_back("me"); });
    const double start = now();
    ASSERT_EQ(script("net settle\n"), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"scores", "picture"}));
    EXPECT_DOUBLE_EQ(now(), start) << "the clock stands while the network settles";
    ASSERT_EQ(script("social release me\nnet settle\n"), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"scores", "picture", "me"}));
}

TEST_F(NetworkWaitTest, AHostThatNeverAnswersEndsTheWaitWithWhatIsMissing) {
    std::optional<HttpResponse> answer;
    HttpCall call =
        game().services.http->send(get("/held"), [&](const HttpResponse& r) { answer = r; });
    const double start = now();
    EXPECT_FALSE(settleNetwork(game(), 300ms));
    EXPECT_FALSE(advanceSettled(game(), 1000, 300ms));
    EXPECT_DOUBLE_EQ(now(), start) << "no frame ran ahead of the missing answer";
    EXPECT_EQ(networkBacklog(game()).describe(), "1 HTTP transfer, 0 social answers");
    EXPECT_FALSE(answer);
    host.release();
    EXPECT_TRUE(advanceSettled(game(), 1000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "held");
    EXPECT_NEAR(now(), start + 1000, 1e-6);
}

}  // namespace
}  // namespace kb
