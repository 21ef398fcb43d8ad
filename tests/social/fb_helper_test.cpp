/*
 * Drives the FbHelper of a headless game against a scripted social network. A test calls the
 * helper, moves virtual time on with g.wait, then grants, refuses or answers through the fake, and
 * lets time run again where the callback needs it. Outcomes are read from the FbResult given to
 * the callback, the requests and dialogs the fake recorded, the analytics events and the lines
 * shown to the player. Requests and events pile up for the length of a test, and checks by index
 * or count depend on that.
 */
#include "social/fb_helper.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/lang.h"
#include "core/game.h"
#include "helpers/headless_game.h"
#include "social/connecting_line.h"
#include "storage/player_store.h"
#include "toolkit/plates.h"

namespace kb {
namespace {

class FbHelperTest : public ::testing::Test {
  protected:
    // g has to stay declared ahead of game and social: members are built in declaration order, and
    // both references are taken from it here.
    FbHelperTest() : game(g.game()), social(g.social()) {
        g.wait(2000);  // past the start-up's silent log-out
        fb = std::dynamic_pointer_cast<FbHelper>(game.fbHelper);
    }

    bool tracked(const std::string& name) const {
        const auto& e = game.services.analytics->events;
        return std::find(e.begin(), e.end(), name) != e.end();
    }
    // Logs in through the fake and waits for the answer of "me".
    void logIn() {
        fb->login("test", nullptr);
        g.wait(20);
        social.grantLogin();
        g.wait(50);
        // A failed ASSERT ends only this helper, and the calling test carries on. After a success
        // "GET me" is the first recorded request, which is why later checks start their lists with
        // it.
        ASSERT_TRUE(fb->logged());
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : social.requests) out.push_back(r.method + " " + r.path);
        return out;
    }

    // The status message showing ("" without one), as its rows read.
    std::string status() {
        std::string out;
        std::function<void(Node&)> walk = [&](Node& n) {
            if (auto* t = dynamic_cast<TextNode*>(&n)) out += t->text();
            for (auto& c : n.children()) walk(*c);
        };
        if (StatusGroup* s = currentStatus(game)) walk(*s);
        return out;
    }
    // Compares in capitals and without blanks, since status() joins the text nodes with nothing
    // between them: rows "LOG IN" and "FAILED" come back as "LOG INFAILED", and blanks removed on
    // both sides leave "LOGINFAILED".
    bool statusSays(const std::string& key) {
        const std::string want = makeUppercase(game.lang->get(key));
        std::string got = status();
        std::erase(got, ' ');
        std::string w = want;
        std::erase(w, ' ');
        // An empty text would be found in every string, so it counts as not said.
        return !w.empty() && got.find(w) != std::string::npos;
    }

    test::HeadlessGame g;
    Game& game;
    ScriptedSocialNetwork& social;
    std::shared_ptr<FbHelper> fb;
};

// A "me" answer opens the session only when it parses, carries a non-empty id and has no error
// member; an id beside an error is refused too.
TEST_F(FbHelperTest, LogInOpensTheSessionOnlyWhenMeNamesThePlayer) {
    ASSERT_TRUE(fb);
    struct Case {
        std::string me;
        bool logged;
    };
    for (const Case& c :
         {Case{R"({"id":"77","name":"Ada"})", true}, Case{R"({"name":"no id"})", false},
          Case{R"({"id":""})", false}, Case{R"({"id":"77","error":{"message":"x"}})", false},
          Case{"<html>Error</html>", false}, Case{"true", false}}) {
        // Back to a closed session and a locked flag before the next case, or the success of the
        // first one would still show in the cases after it.
        fb->logOut("test", true);
        game.db->lock("fb_loggedin");
        social.answer("me", c.me);
        std::optional<FbResult> result;
        fb->login("mainmenu", [&](const FbResult& r) { result = r; });
        g.wait(20);
        social.grantLogin();
        g.wait(50);
        ASSERT_TRUE(result.has_value()) << c.me;
        EXPECT_EQ(result->success, c.logged) << c.me;
        EXPECT_EQ(result->isError, !c.logged) << c.me;
        EXPECT_EQ(fb->logged(), c.logged) << c.me;
        EXPECT_EQ(game.db->isUnlocked("fb_loggedin"), c.logged) << c.me;
        EXPECT_EQ(fb->userId(), c.logged ? "77" : "") << c.me;
        EXPECT_EQ(social.isLoggedIn(), c.logged) << "a refused me must end the session: " << c.me;
    }
    EXPECT_TRUE(tracked("fb_login_success_mainmenu"));
    EXPECT_TRUE(tracked("fb_login_error_mainmenu"));
}

TEST_F(FbHelperTest, ARefusedLogInRunsTheFailureRoutineAndTellsTheCaller) {
    std::optional<FbResult> result;
    fb->login("mainmenu", [&](const FbResult& r) { result = r; });
    g.wait(20);
    social.refuseLogin();
    g.wait(20);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
    EXPECT_FALSE(fb->logged());
    EXPECT_FALSE(game.db->isUnlocked("fb_loggedin"));
    EXPECT_TRUE(tracked("fb_loginFailed_mainmenu"));
}

// Within the frame of the tap the player sees that the log-in is on its way, and can give it up;
// a log-in the host never answers is not ten silent seconds.
TEST_F(FbHelperTest, ALogInShowsItsConnectingLineAtOnceAndItsCancelGivesItUpQuietly) {
    std::optional<FbResult> result;
    fb->login("mainmenu", [&](const FbResult& r) { result = r; });
    EXPECT_TRUE(connectingLineShown(game)) << "shown by the tap itself";
    g.wait(5000);
    ASSERT_TRUE(connectingLineShown(game));
    ASSERT_NE(g.find("connecting.cancel"), nullptr);
    const Rect b = g.find("connecting.cancel")->contentBounds();
    g.tap(b.x + b.w / 2, b.y + b.h / 2);
    EXPECT_FALSE(connectingLineShown(game));
    g.wait(50);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
    EXPECT_TRUE(tracked("fb_loginFailed_mainmenu"));
    // Cancel and refusal share the failed result and the event; only the refusal, tested next,
    // puts up a message.
    EXPECT_FALSE(statusSays("fb_loginFailed")) << "the player gave it up: " << status();

    // The next one that the host refuses says so, and the line goes when it ends.
    fb->login("mainmenu", nullptr);
    EXPECT_TRUE(connectingLineShown(game));
    social.refuseLogin();
    g.wait(20);
    EXPECT_FALSE(connectingLineShown(game));
    EXPECT_TRUE(statusSays("fb_loginFailed")) << status();

    // The silent log-in of a start-up shows nothing.
    fb->login("restartlogin", nullptr);
    EXPECT_FALSE(connectingLineShown(game));
    social.grantLogin();
    g.wait(50);
}

TEST_F(FbHelperTest, AnInviteThatCannotReachTheNetworkSaysSo) {
    std::optional<FbResult> result;
    // Called while logged out, so the helper starts a log-in first. Its refusal has to come back
    // through the dialog's own callback, or the caller would wait for an answer that no longer
    // comes.
    fb->openFeedDialog("", "https://example.test", "bonuscoins",
                       [&](const FbResult& r) { result = r; });
    EXPECT_TRUE(connectingLineShown(game));
    social.refuseLogin();
    g.wait(20);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
    EXPECT_FALSE(connectingLineShown(game));
    EXPECT_TRUE(statusSays("fb_loginFailed")) << status();
}

TEST_F(FbHelperTest, PostingWhileLoggedOutLogsInFirstAndPostsOnce) {
    game.options.startUpTables().fbAppToken = "APP|SECRET";
    std::optional<FbResult> posted;
    // With false as the last field the post goes straight out. Text and caption are joined by one
    // blank: "hello" and "caption" become "hello caption".
    fb->postMessage({"bonuscoinsstatus", "hello", "caption", "https://example.test", false},
                    [&](const FbResult& r) { posted = r; });
    g.wait(20);
    social.grantLogin();
    g.wait(100);
    ASSERT_TRUE(posted.has_value());
    EXPECT_TRUE(posted->success);
    // The order matters: the post may leave only after "me" has confirmed the log-in, and it must
    // not be repeated.
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET me", "POST me/feed"}));
    EXPECT_EQ(social.requests[1].params[0].second, "hello caption");
    EXPECT_TRUE(tracked("fb_mustLogin_bonuscoinsstatus"));
    EXPECT_TRUE(tracked("fb_posted_bonuscoinsstatus"));

    // Answers go to the request that caused them: a story's answer is not the score's.
    social.answer("10001/scores", "false");
    std::optional<FbResult> score, story;
    // Both are sent before time moves on, so two answers are outstanding together; the scripted
    // "false" for the score must not leak into the story's result.
    fb->postScore(5, [&](const FbResult& r) { score = r; });
    fb->postStory("solve", {{"question", "https://stories.example/q5"}},
                  [&](const FbResult& r) { story = r; });
    g.wait(50);
    ASSERT_TRUE(score && story);
    EXPECT_TRUE(score->error);
    EXPECT_FALSE(score->success);
    EXPECT_TRUE(story->success);
    EXPECT_EQ(social.requests[2].params[1].second, "***") << "the app token is never recorded";
}

// Blanks and line ends around the word are tolerated, as the second case shows, but a JSON object
// that reports success is still a failure.
TEST_F(FbHelperTest, AScorePostSucceedsOnlyForABareTrueAndNeedsTheAppToken) {
    logIn();
    struct Case {
        std::string answer;
        bool success;
    };
    game.options.startUpTables().fbAppToken = "APP|SECRET";
    for (const Case& c : {Case{"true", true}, Case{" true\n", true}, Case{"false", false},
                          Case{R"({"success":true})", false}, Case{"<html>Error</html>", false}}) {
        social.answer("10001/scores", c.answer);
        std::optional<FbResult> r;
        fb->postScore(3, [&](const FbResult& x) { r = x; });
        g.wait(20);
        ASSERT_TRUE(r) << c.answer;
        EXPECT_EQ(r->success, c.success) << c.answer;
        EXPECT_EQ(r->error, !c.success) << c.answer;
        if (c.success) {
            EXPECT_EQ(r->scorePosted, 3);
        }
    }
    const auto before = social.requests.size();
    game.options.startUpTables().fbAppToken.clear();
    std::optional<FbResult> r;
    fb->postScore(3, [&](const FbResult& x) { r = x; });
    // No wait before this check: without a token the callback runs inside postScore itself.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error);
    EXPECT_EQ(social.requests.size(), before) << "no score post without the app token";
}

// The outcome is read as a query string. "request=123" counts, "request=" with nothing behind it
// does not, and "request=5&error_code=1" fails because an error code outweighs the id.
TEST_F(FbHelperTest, AnInviteCountsOnlyWithARequestIdAndNoErrorCode) {
    logIn();
    struct Case {
        std::string outcome;
        bool success;
    };
    for (const Case& c :
         {Case{"request=123&to%5B0%5D=5", true}, Case{"request=&to%5B0%5D=5", false},
          Case{"error_code=4201&error_message=User+canceled", false},
          Case{"request=5&error_code=1", false}, Case{"", false}}) {
        std::optional<FbResult> r;
        fb->openFeedDialog("", "https://example.test", "bonuscoins",
                           [&](const FbResult& x) { r = x; });
        g.wait(20);
        ASSERT_TRUE(social.completeDialog(c.outcome)) << c.outcome;
        // completeDialog runs the callback before it returns, so r is already set here without a
        // further wait.
        ASSERT_TRUE(r) << c.outcome;
        EXPECT_EQ(r->success, c.success) << c.outcome;
    }
    EXPECT_EQ(social.dialogsShown.back().params[0].second, "You should download this game!");
    EXPECT_TRUE(tracked("fb_invitePosted_bonuscoins"));
    EXPECT_TRUE(tracked("fb_inviteError_bonuscoins"));
    EXPECT_TRUE(tracked("fb_invitesDone_bonuscoins"));
}

// The entry whose id equals the logged-in player's, 10001 here, gains isTheCurrentUser; the other
// is left without the key, so readers must test for its presence.
TEST_F(FbHelperTest, FriendScoresMarkThePlayerAndFailWhenTheyDoNotDecode) {
    logIn();
    social.answer(game.options.tables().fbAppID + "/scores",
                  R"({"data":[{"user":{"id":"1","name":"Bo"},"score":9},)"
                  R"({"user":{"id":"10001","name":"Me"},"score":4}]})");
    std::optional<FbResult> r;
    fb->getFriendScores(false, "bar", [&](const FbResult& x) { r = x; });
    g.wait(20);
    ASSERT_TRUE(r && r->success);
    EXPECT_FALSE(r->data["data"][0]["user"].contains("isTheCurrentUser"));
    EXPECT_EQ(r->data["data"][1]["user"]["isTheCurrentUser"], true);

    for (const char* bad : {"not json", R"({"nodata":1})"}) {
        social.answer(game.options.tables().fbAppID + "/scores", bad);
        r.reset();
        fb->getFriendScores(false, "bar", [&](const FbResult& x) { r = x; });
        g.wait(20);
        ASSERT_TRUE(r) << bad;
        EXPECT_TRUE(r->isError) << bad;
    }
    EXPECT_TRUE(tracked("fb_getScores_notfriends_bar"));
}

TEST_F(FbHelperTest, LogOutForgetsTheSession) {
    logIn();
    fb->logOut("settings", false);
    // Checked without a wait: logOut has closed both the helper's and the network's session when
    // it returns.
    EXPECT_FALSE(fb->logged());
    EXPECT_FALSE(social.isLoggedIn());
    EXPECT_TRUE(tracked("fb_logout_settings"));
}

TEST_F(FbHelperTest, ASecondLogInWhileTheFirstRunsJoinsItAndAsksOnce) {
    // The start-up's restored log-in (no listener) is out when the player taps the button.
    std::vector<std::string> heard;
    // The running log-in keeps the place it was started with, so the two that join it add no
    // fb_login_mainmenu event, yet both listeners hear the outcome.
    fb->login("restartlogin", nullptr);
    fb->login("mainmenu", [&](const FbResult& r) { heard.push_back(r.success ? "ok" : "failed"); });
    fb->login("mainmenu", [&](const FbResult& r) { heard.push_back(r.success ? "ok" : "failed"); });
    g.wait(20);
    social.grantLogin();
    g.wait(50);
    EXPECT_EQ(heard, (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET me"})) << "one log-in, one me";
    const auto& e = game.services.analytics->events;
    EXPECT_EQ(std::count(e.begin(), e.end(), "fb_login_restartlogin"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "fb_login_mainmenu"), 0);

    // Once it has ended, a log-in acts again: the session answers at once.
    fb->login("mainmenu", [&](const FbResult& r) { heard.push_back(r.success ? "ok" : "failed"); });
    g.wait(50);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(paths().size(), 2u);

    // A refused log-in tells everyone who joined it.
    fb->logOut("test", true);
    heard.clear();
    fb->login("mainmenu", [&](const FbResult& r) { heard.push_back(r.success ? "ok" : "failed"); });
    fb->login("mainmenu", [&](const FbResult& r) { heard.push_back(r.success ? "ok" : "failed"); });
    g.wait(20);
    social.refuseLogin();
    g.wait(20);
    EXPECT_EQ(heard, (std::vector<std::string>{"failed", "failed"}));
}

// With true as its last field the message goes to postDialog, which hands over a send and a close
// callback. Once send has been called, a second send or a close is ignored, so the result is
// delivered once.
TEST_F(FbHelperTest, ThePostDialogSendsOncePerDialog) {
    logIn();
    std::function<void(const std::string&)> send;
    std::function<void()> closed;
    fb->postDialog = [&](const FbPostMessage&, std::function<void(const std::string&)> s,
                         std::function<void()> c) {
        send = std::move(s);
        closed = std::move(c);
    };
    int results = 0;
    fb->postMessage({"shareprogress", "hello", "", "", true}, [&](const FbResult&) { ++results; });
    ASSERT_TRUE(send);
    send("edited");
    send("edited again");
    closed();  // a late close after the post changes nothing
    g.wait(100);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET me", "POST me/feed"}));
}

}  // namespace
}  // namespace kb
