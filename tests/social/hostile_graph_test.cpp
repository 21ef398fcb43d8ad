// The game's social gateway on the real Graph client, against a host that sends answers nested
// 100,000 and 200,000 deep (the answers that once overflowed the stack when the decoded answer was
// copied): a hostile "me" is a failed log-in that keeps no session, a hostile friends' list a
// failed call that keeps it, and a returning player whose automatic log-in meets such a host
// reaches the main menu, logged out.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/game.h"
#include "helpers/headless_game.h"
#include "helpers/hostile_graph.h"
#include "helpers/loopback_graph.h"
#include "platform/http_client.h"
#include "social/fb_helper.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using testing::hostileGraphAnswers;
using testing::HostileGraphHost;

// A headless game of the release flavour (its store kept across starts) in `documents`, its
// social network the Graph client at `host`.
struct GraphGame {
    // The game is built unstarted so that the app id, HTTP client and network below are in place
    // before startGame runs. Two of these built on one directory share its files, which is how a
    // returning player is played.
    GraphGame(HostileGraphHost& host, const std::filesystem::path& documents)
        : g(test::HeadlessOptions{.releaseBuild = true, .start = false}, &documents) {
        Game& game = g.game();
        game.settings.values["fbAppId"] = "777";
        game.services.http = createCurlHttpClient();
        test::useGraphNetwork(game, host.base(), "https://dialogs.example.test", "777");
    }
    // False covers both a start that fails and a gateway that is not an FbHelper. Until this
    // succeeds fb is null, and run and logIn dereference it.
    bool start() {
        if (!startGame(g.game())) return false;
        fb = std::dynamic_pointer_cast<FbHelper>(g.game().fbHelper);
        return fb != nullptr;
    }
    // Starts one gateway call and runs the game until its listener is heard. An empty optional
    // means no answer came within the wait, so callers assert on it before they read success or
    // failure.
    std::optional<FbResult> run(const std::function<void(FbHelper&, FbListener)>& op) {
        std::optional<FbResult> result;
        op(*fb, [&](const FbResult& r) { result = r; });
        test::waitLiveFor(g, [&] { return result.has_value(); });
        return result;
    }
    std::optional<FbResult> logIn() {
        return run([](FbHelper& fb, FbListener l) { fb.login("mainmenu", std::move(l)); });
    }
    std::filesystem::path sessionFile() { return g.game().paths.documents / "fb-session"; }

    test::HeadlessGame g;
    std::shared_ptr<FbHelper> fb;
};

class HostileGraphTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // host.
    void SetUp() override { ASSERT_TRUE(host.start()); }

    test::TempDir dir;
    HostileGraphHost host;
};

TEST_F(HostileGraphTest, AHostileMeIsAFailedLogInAndAGoodOneAtTheBoundStillLogsIn) {
    GraphGame game(host, dir.path());
    ASSERT_TRUE(game.start());
    test::waitLive(game.g, 2000);  // past the start-up's silent log-out
    // One flag, decodes, settles each expectation for a case: the result, the logged state and the
    // session file must all agree with it.
    for (const auto& c : hostileGraphAnswers()) {
        host.answer("/me", c.body);
        const auto in = game.logIn();
        ASSERT_TRUE(in) << c.name;
        EXPECT_EQ(in->success, c.decodes) << c.name;
        EXPECT_EQ(game.fb->logged(), c.decodes) << c.name;
        EXPECT_EQ(std::filesystem::exists(game.sessionFile()), c.decodes)
            << "a failed log-in keeps no session: " << c.name;
        if (c.decodes) {
            EXPECT_EQ(game.fb->userId(), "42") << c.name;
            EXPECT_EQ(in->data.value("id", ""), "42") << c.name;
        }
        // The next answer has to be judged from a logged-out start, or a session kept from this
        // round could pass for its own.
        game.fb->logOut("test", true);
    }
}

TEST_F(HostileGraphTest, AHostileFriendsListOrPostAnswerFailsTheCallAndKeepsTheSession) {
    GraphGame game(host, dir.path());
    ASSERT_TRUE(game.start());
    test::waitLive(game.g, 2000);
    const auto in = game.logIn();
    ASSERT_TRUE(in && in->success);
    // Nested once and used by all four rows: the first splices it into an otherwise ordinary list,
    // the others send it as the whole answer.
    const std::string deep = testing::nestedJson(100000, true, R"({"id":"1"})");
    struct Row {
        const char* name;
        const char* path;
        std::string body;
        std::function<void(FbHelper&, FbListener)> op;
    };
    // Each path must be the one its call asks for: 777 is the app id set by GraphGame, 42 the user
    // id given by the log-in.
    const Row rows[] = {
        {"friends' list with a deep entry", "/777/scores",
         R"({"data":[{"score":5,"user":{"id":"7","name":"Bo"}},)" + deep + "]}",
         [](FbHelper& fb, FbListener l) { fb.getFriendScores(false, "highscores", l); }},
        {"friends' list deep", "/777/scores", deep,
         [](FbHelper& fb, FbListener l) { fb.getFriendScores(false, "highscores", l); }},
        {"story answer deep", "/42/mirrowix:solve", deep,
         [](FbHelper& fb, FbListener l) { fb.postStory("solve", {}, l); }},
        {"message answer deep", "/me/feed", deep,
         [](FbHelper& fb, FbListener l) {
             // With the last field false the post goes out without the edit dialog, so nothing has
             // to be pressed here.
             fb.postMessage({"bonuscoinsstatus", "Playing", "", "https://example.test/g", false},
                            l);
         }},
    };
    // All rows run on the single log-in above, so the logged() check closing one row is also the
    // precondition of the next.
    for (const Row& row : rows) {
        host.answer(row.path, row.body);
        const auto r = game.run(row.op);
        ASSERT_TRUE(r) << row.name;
        EXPECT_FALSE(r->success) << row.name;
        EXPECT_TRUE(r->isError) << row.name;
        EXPECT_GE(host.asked(row.path), 1) << "the call reached the host: " << row.name;
        EXPECT_TRUE(game.fb->logged()) << "a bad answer is no log-out: " << row.name;
    }
}

TEST_F(HostileGraphTest, AReturningPlayerWhoseAutomaticLogInMeetsADeepMeReachesTheMenu) {
    {
        // This scope destroys the first game before the second opens the same directory, leaving
        // only what it stored there.
        GraphGame first(host, dir.path());
        ASSERT_TRUE(first.start());
        test::waitLive(first.g, 2000);
        const auto in = first.logIn();
        ASSERT_TRUE(in && in->success);
        ASSERT_TRUE(first.g.game().db->isUnlocked("fb_loggedin"));
    }
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "fb-session"));
    // Set only now, because the first game's log-in needed the good answer.
    host.answer("/me", testing::nestedJson(200000));
    // The first game has already asked for "me", so only a count above this one proves a request
    // by the second.
    const int before = host.asked("/me");
    GraphGame again(host, dir.path());
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(test::waitLiveFor(again.g, [&] { return host.asked("/me") > before; }))
        << "the automatic log-in never asked for me";
    // The host counts the request before the game has handled its answer, so the end of the
    // session needs a wait of its own.
    EXPECT_TRUE(test::waitLiveFor(again.g, [&] {
        return !std::filesystem::exists(dir.path() / "fb-session");
    })) << "the failed log-in ends the session";
    EXPECT_NE(again.g.find("mainmenu"), nullptr);
    EXPECT_FALSE(again.fb->logged());
}

}  // namespace
}  // namespace kb
