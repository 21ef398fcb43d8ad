/*
 * Covers the friends' scores screen from the fetched list to its rows and its invite button. Score
 * lists come from the scripted network, but pictures are downloaded by the curl client from an
 * https loopback server, so tests with downloads run until a condition holds instead of waiting a
 * fixed time. Downloads end up as id.jpg in the game's temporary directory, and what lies there
 * decides what the next fetch asks for. The fixture sets up the client, its certificate and the
 * server's address before a test begins.
 */
#include "social/friends_scores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/lang.h"
#include "core/seams.h"
#include "helpers/loopback_certificate.h"
#include "helpers/loopback_server.h"
#include "menus/menu_test_support.h"
#include "platform/atomic_file.h"
#include "play/rank_bar.h"
#include "play/top_bar.h"
#include "social/fb_helper.h"
#include "social/friend_pictures.h"
#include "toolkit/buttons.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using test::findIn;
using test::findShown;
using test::HeadlessGame;
using test::tapNamed;
using test::textOf;

// The words of a text, or of every text node under `n`, one space apart.
std::string words(const std::string& text) {
    // The stream splits at blanks, tabs and line ends and drops runs of them, so two texts can be
    // compared however their lines are broken.
    std::string out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}
std::string words(Node* n) {
    if (!n) return "";
    std::string all = textOf(n);
    for (auto& c : n->children()) all += " " + words(c.get());
    return words(all);
}

// A friend's picture as the Graph service would send it, and a fake Graph host that serves the
// pictures it is given and counts what was asked of it.
struct PictureHost {
    PictureHost() {
        // Runs on a server thread while the test reads the counters, hence the lock. The request
        // is counted before the answer is looked up, so hits includes the ones that end in 404.
        srv.server.Get(R"(/(\w+)/picture)",
                       [this](const httplib::Request& req, httplib::Response& res) {
                           std::lock_guard<std::mutex> lock(mutex);
                           const std::string id = req.matches[1];
                           ++hits[id];
                           const auto it = answers.find(id);
                           if (it == answers.end()) {
                               res.status = 404;
                               return;
                           }
                           res.status = it->second.first;
                           res.set_content(it->second.second, "image/jpeg");
                       });
        EXPECT_TRUE(srv.start());
    }
    int hitsFor(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        // Asks count first, since hits[id] alone would add an entry for an id that was not
        // requested.
        return hits.count(id) ? hits[id] : 0;
    }
    int totalHits() {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& [id, count] : hits) n += count;
        return n;
    }
    // Declared before srv, as are the two maps: members go in reverse order, so the server is
    // destroyed before the things its handler uses.
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;  // id → status, body
    std::map<std::string, int> hits;
    // Pictures come over https only.
    testing::LoopbackServer<httplib::SSLServer> srv{
        testing::sharedLoopbackCertificate().cert.c_str(),
        testing::sharedLoopbackCertificate().key.c_str()};
};

class FriendsScoresTest : public ::testing::Test {
  protected:
    FriendsScoresTest() : game(g.game()), social(g.social()) {
        HttpClientConfig config;
        // Names the loopback server's certificate as an extra authority, so that the https
        // connection to it can be verified.
        config.extraCaFile = testing::sharedLoopbackCertificate().cert;
        game.services.http = createCurlHttpClient(config);
        // Points the picture addresses at the loopback host; otherwise the downloads would not
        // reach it and its counters would stay at zero.
        game.settings.values["socialGraphBase"] = host.srv.url("", "https");
        jpeg = readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) /
                             "content/arcade/animals_bear_1.jpg")
                   .value_or("");
        g.wait(2000);  // past the start-up's silent log-out
        fb = std::dynamic_pointer_cast<FbHelper>(game.fbHelper);
    }

    void logIn() {
        ASSERT_TRUE(fb);
        fb->login("test", nullptr);
        g.wait(20);
        social.grantLogin();
        g.wait(50);
        ASSERT_TRUE(fb->logged());
    }
    // Runs frames, each answer of the loopback host arriving in the frame after its request,
    // until `done` or 20 s of virtual time.
    template <typename Done>
    bool runUntil(Done done) {
        return g.waitUntil(done);
    }
    void answerScores(const std::string& json) {
        social.answer(game.options.tables().fbAppID + "/scores", json);
    }
    std::filesystem::path picture(const std::string& id) {
        return game.paths.temporary / (id + ".jpg");
    }
    bool tracked(const std::string& name) const {
        const auto& e = game.services.analytics->events;
        return std::find(e.begin(), e.end(), name) != e.end();
    }
    // Null while the screen is not shown: the lookup then finds nothing, and a dynamic_cast of
    // null is null.
    FriendsScores* screen() { return dynamic_cast<FriendsScores*>(findShown(g, "friendsscores")); }
    // Opens the screen through the trophy (or the seam) and waits until it stands.
    void openWith(const std::string& json) {
        // The answer is scripted before the request goes out. A failed ASSERT below leaves only
        // this helper, and the test goes on.
        answerScores(json);
        getUsersFriendsList(game, "bar");
        ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
        g.wait(300);
    }

    HeadlessGame g;
    Game& game;
    ScriptedSocialNetwork& social;
    PictureHost host;
    std::string jpeg;
    std::shared_ptr<FbHelper> fb;
};

TEST(FriendsRank, ScoresMapToTheRankWhoseThresholdTheyReach) {
    HeadlessGame g;
    // A score that equals a threshold has reached it: 9 gives rank 0 and 10 gives rank 1, 149
    // gives 10 and 150 gives 11. From 800 on the rank stays 20, as 5000 shows.
    const auto& levels = g.game().options.tables().rankLevels;
    for (auto [score, rank] : std::vector<std::pair<long long, int>>{
             {0, 0}, {9, 0}, {10, 1}, {149, 10}, {150, 11}, {799, 19}, {800, 20}, {5000, 20}})
        EXPECT_EQ(rankForScore(levels, score), rank) << score;
    EXPECT_EQ(rankForScore({}, 500), 0) << "no thresholds: rank 0";
}

// An accepted id becomes the name of a file, so path parts, signs, blanks and letters are refused.
// The length limit is 32 digits: 32 sevens pass and 33 do not.
TEST(FriendsPictureIds, OnlyPlainNumbersNameAFile) {
    for (auto [id, ok] : std::vector<std::pair<std::string, bool>>{
             {"10001", true},
             {std::string(32, '7'), true},
             {std::string(33, '7'), false},
             {"", false},
             {"12a", false},
             {"../10001", false},
             {"10001/../../x", false},
             {" 10001", false},
             {"-1", false},
             {"\xd9\xa1\xd9\xa2", false}})  // Arabic-Indic digits are not decimal digits here
        EXPECT_EQ(isPictureId(id), ok) << id;
}

TEST_F(FriendsScoresTest, PicturesAreFetchedOnceAndOnlyGoodOnesAreKept) {
    ASSERT_FALSE(jpeg.empty());
    logIn();
    host.answers["101"] = {200, jpeg};
    host.answers["102"] = {404, jpeg};               // an error page is not a picture
    host.answers["103"] = {200, "<html>no</html>"};  // 2xx but no image
    host.answers["104"] = {200, jpeg};
    // A damaged file from an earlier run counts as missing and is replaced.
    ASSERT_TRUE(writeFileAtomically(picture("104"), "garbage"));
    // Already on the device: never fetched again.
    ASSERT_TRUE(writeFileAtomically(picture("105"), jpeg));
    // Of the ten entries four lead to a download: 101, 102, 103 and 104. The second 101 is a
    // repeat, 105 is on the device, and the rest have an id that is a path, is one digit too long,
    // is a number instead of a string, or is absent.
    answerScores(R"({"data":[
        {"user":{"id":"101","name":"A"},"score":1},
        {"user":{"id":"102","name":"B"},"score":2},
        {"user":{"id":"103","name":"C"},"score":3},
        {"user":{"id":"104","name":"D"},"score":4},
        {"user":{"id":"105","name":"E"},"score":5},
        {"user":{"id":"101","name":"A again"},"score":6},
        {"user":{"id":"../../x","name":"F"},"score":7},
        {"user":{"id":"123456789012345678901234567890123","name":"G"},"score":8},
        {"user":{"id":42,"name":"H"},"score":9},
        {"user":{"name":"I"},"score":10}]})");
    std::optional<FbResult> result;
    // With true as the first argument the callback waits for the pictures, so the hits and files
    // below are final once result is set.
    fb->getFriendScores(true, "bar", [&](const FbResult& r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->success);
    EXPECT_EQ(result->data["data"].size(), 10u) << "every entry reaches the screen";

    EXPECT_EQ(host.hitsFor("101"), 1) << "one download per friend";
    EXPECT_EQ(host.hitsFor("102"), 1);
    EXPECT_EQ(host.hitsFor("103"), 1);
    EXPECT_EQ(host.hitsFor("104"), 1);
    EXPECT_EQ(host.totalHits(), 4) << "nothing fetched for 105 or the ids that are not numbers";
    EXPECT_EQ(readWholeFile(picture("101")), jpeg);
    EXPECT_FALSE(std::filesystem::exists(picture("102")));
    EXPECT_FALSE(std::filesystem::exists(picture("103")));
    EXPECT_EQ(readWholeFile(picture("104")), jpeg);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(game.paths.temporary))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"101.jpg", "104.jpg", "105.jpg"}))
        << "no temporary file or stray name left";

    // A second visit fetches only what is still missing.
    result.reset();
    fb->getFriendScores(true, "bar", [&](const FbResult& r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(host.hitsFor("101"), 1);
    EXPECT_EQ(host.hitsFor("102"), 2);
    // The first visit made 4 requests; 102 and 103 left no file and are asked for again, 4 + 2 =
    // 6.
    EXPECT_EQ(host.totalHits(), 6);
}

TEST_F(FriendsScoresTest, ListsWithNothingToFetchArriveWithoutWaiting) {
    logIn();
    ASSERT_TRUE(writeFileAtomically(picture("105"), jpeg));
    for (const char* list :
         {R"({"data":[]})", R"({"data":[{"user":{"id":"105","name":"E"},"score":5}]})"}) {
        answerScores(list);
        std::optional<FbResult> result;
        fb->getFriendScores(true, "bar", [&](const FbResult& r) { result = r; });
        // A fixed wait is enough here: with an empty list, or one whose picture is already there,
        // the callback has to come with the list itself and not hang on a download that was not
        // started.
        g.wait(20);  // the scripted answer's frame; no real time passes
        ASSERT_TRUE(result.has_value()) << list;
        EXPECT_TRUE(result->success) << list;
    }
    EXPECT_EQ(host.totalHits(), 0);
}

TEST_F(FriendsScoresTest, RowsStandInOrderWithRankNamesAndPictures) {
    logIn();
    host.answers["101"] = {200, jpeg};
    openWith(R"({"data":[
        {"user":{"id":"101","name":"Ada"},"score":149},
        {"user":{"id":"10001","name":"Me"},"score":150},
        {"user":{"id":"x1","name":"Cy"},"score":9}]})");
    FriendsScores* s = screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rows, 3);
    EXPECT_TRUE(game.options.infoShown);
    EXPECT_EQ(loader::current(game), nullptr) << "the busy indicator is gone";
    EXPECT_NE(findShown(g, "topbar.close"), nullptr);

    struct Row {
        double top;
        std::string name, rank, score, picture;
        Color colour;
    };
    // Rows are 70 points apart from 160 down: 160, 230, 300, in the order of the list and not
    // sorted by score.
    const std::vector<Row> rows{
        {160, "Ada", "bar_rank_10", "149", picture("101").string(), Color::rgb(80, 80, 80)},
        {230, "Me", "bar_rank_11", "150", "images/emptyfb.png", Color::rgb(240, 90, 0)},
        {300, "Cy", "bar_rank_0", "9", "images/emptyfb.png", Color::rgb(80, 80, 80)}};
    for (size_t i = 0; i < rows.size(); ++i) {
        Node* row = findShown(g, "friendsscores.row." + std::to_string(i + 1));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_DOUBLE_EQ(row->y, rows[i].top) << i;
        EXPECT_EQ(textOf(findIn(*row, "name")), rows[i].name) << i;
        EXPECT_EQ(findIn(*row, "name")->tint, rows[i].colour) << "only the player is orange: " << i;
        EXPECT_EQ(textOf(findIn(*row, "rank")), game.lang->get(rows[i].rank)) << i;
        EXPECT_EQ(textOf(findIn(*row, "score")), rows[i].score) << i;
        EXPECT_EQ(findIn(*row, "picture")->imagePath, rows[i].picture) << i;
    }
    // The invite text starts 20 points under the third row.
    Node* text = findShown(g, "friendsscores.invitetext");
    ASSERT_NE(text, nullptr);
    // ownBounds gives the offset of the drawn text from the node's origin, so the sum is the
    // visible top edge: third row at 300, 50 high, 20 of gap, which makes 370.
    EXPECT_NEAR(text->y + ownBounds(*text).y, 300 + 50 + 20, 1e-6);
    EXPECT_EQ(words(text), words(game.lang->get("fb_invite_morefriends")));

    tapNamed(g, "topbar.close");
    EXPECT_EQ(screen(), nullptr);
    EXPECT_FALSE(game.options.infoShown);
    EXPECT_NE(findShown(g, "topbar.trophy"), nullptr);
}

TEST_F(FriendsScoresTest, AnEmptyListShowsTheInviteAtTwoHundred) {
    logIn();
    openWith(R"({"data":[]})");
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->rows, 0);
    EXPECT_EQ(findShown(g, "friendsscores.row.1"), nullptr);
    EXPECT_EQ(textOf(findShown(g, "friendsscores.headline")),
              game.lang->get("fb_friendshiscore_headline"));
    Node* text = findShown(g, "friendsscores.invitetext");
    ASSERT_NE(text, nullptr);
    // Without rows there is no last row to measure from, so the text has a fixed top, and its
    // wording comes from another key than under a filled list.
    EXPECT_NEAR(text->y + ownBounds(*text).y, 200, 1e-6);
    EXPECT_EQ(words(text), words(game.lang->get("fb_invite_nofriends")));
    EXPECT_NE(findShown(g, "friendsscores.invite"), nullptr);
}

TEST_F(FriendsScoresTest, AFailedFetchOnlyHidesTheBusyIndicator) {
    logIn();
    social.fail(game.options.tables().fbAppID + "/scores");
    getUsersFriendsList(game, "bar");
    // Looked at before time moves on: the indicator has to be up when the call returns, and the
    // failed answer must take it down again.
    ASSERT_NE(loader::current(game), nullptr) << "the busy indicator shows while fetching";
    g.wait(300);
    EXPECT_EQ(loader::current(game), nullptr);
    EXPECT_EQ(screen(), nullptr);
    EXPECT_FALSE(game.options.infoShown);
}

TEST_F(FriendsScoresTest, ALogInOnTheWayThenTheList) {
    // Not logged in: the fetch logs in first and then shows the list, without a second tap.
    answerScores(R"({"data":[{"user":{"id":"10001","name":"Me"},"score":3}]})");
    tapNamed(g, "topbar.trophy");
    g.wait(20);
    ASSERT_TRUE(social.loginWaiting());
    social.grantLogin();
    ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
    EXPECT_EQ(screen()->rows, 1);
    EXPECT_TRUE(tracked("fb_getScores_bar"));
    EXPECT_TRUE(tracked("fb_getScores_gotfriends_bar"));
}

TEST_F(FriendsScoresTest, AListThatArrivesWhileAnotherPanelIsOpenIsDropped) {
    logIn();
    social.hold(game.options.tables().fbAppID + "/scores");
    getUsersFriendsList(game, "bar");
    g.wait(20);
    // Taken down by hand, since the held answer has not done it yet.
    loader::hide(game);
    g.wait(200);
    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    ASSERT_NE(findShown(g, "settingsmenu"), nullptr);
    social.release(game.options.tables().fbAppID + "/scores");
    g.wait(100);
    EXPECT_EQ(screen(), nullptr);
    EXPECT_NE(findShown(g, "settingsmenu"), nullptr);
}

TEST_F(FriendsScoresTest, InThePlayViewTheRankBarMakesWayAndComesBack) {
    logIn();
    tapNamed(g, "mainmenu.play");
    g.wait(1500);
    ASSERT_EQ(game.options.currentSlideType, SlideType::quiz);
    TopBar* bar = topBar(game);
    ASSERT_NE(bar, nullptr);
    // Makes sure the bar starts out shown, or its later return to the same place would prove
    // nothing.
    ASSERT_NEAR(bar->rankBar()->y, RankBar::kShownTop, 1e-6);
    openWith(R"({"data":[]})");
    g.wait(500);
    EXPECT_NEAR(bar->rankBar()->y, RankBar::kHiddenTop, 1e-6);
    // scroll is a weak pointer, so lock() yields an owner for the length of this expression.
    EXPECT_DOUBLE_EQ(screen()->scroll.lock()->y, 20) << "the list sits 20 points lower";
    tapNamed(g, "topbar.close");
    g.wait(500);
    EXPECT_NEAR(bar->rankBar()->y, RankBar::kShownTop, 1e-6);
    EXPECT_NE(findShown(g, "topbar.back"), nullptr);
}

TEST_F(FriendsScoresTest, TheInviteButtonOpensOneDialogAndTheScreenStays) {
    logIn();
    openWith(R"({"data":[]})");
    tapNamed(g, "friendsscores.invite");
    g.wait(20);
    tapNamed(g, "friendsscores.invite");  // a second tap while the dialog is open
    g.wait(20);
    ASSERT_EQ(social.dialogsShown.size(), 1u);
    // Refers into the list of shown dialogs, so it is used before the loop below opens more of
    // them and may move the elements.
    const auto& d = social.dialogsShown[0];
    EXPECT_EQ(d.path, "apprequests");
    const SocialParams expected{
        {"message", replaceMessage(game, game.lang->get("fb_invitemessage"))},
        {"link", game.options.tables().fbUrl + "/en"}};
    EXPECT_EQ(d.params, expected);

    struct Case {
        std::string outcome;
        std::string event;
    };
    for (const Case& c :
         {Case{"request=12&to%5B0%5D=3", "fb_invitePosted_highscores"},
          Case{"error_code=4201&error_message=cancelled", "fb_inviteError_highscores"},
          Case{"request=&to%5B0%5D=3", "fb_inviteError_highscores"}}) {
        // The first case completes the dialog left open above; after that completeDialog has
        // closed it and the button has to open a new one.
        if (social.openDialogs() == 0) {
            tapNamed(g, "friendsscores.invite");
            g.wait(20);
        }
        // Only events after this mark count, because fb_inviteError_highscores is expected in two
        // cases and the earlier one would satisfy the later check.
        const size_t mark = game.services.analytics->events.size();
        ASSERT_TRUE(social.completeDialog(c.outcome)) << c.outcome;
        g.wait(20);
        EXPECT_TRUE(test::contains(test::eventsSince(game, mark), c.event)) << c.outcome;
        EXPECT_NE(screen(), nullptr) << c.outcome;
    }
}

}  // namespace
}  // namespace kb
