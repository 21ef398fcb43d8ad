/*
 * Checks the bonus document from decoding to display. The decode tests pass JSON straight to
 * decodeOnlineBonus; the cycle tests start a game whose host serves the document, let the timed
 * check run, and read the debug events, the done flags, the badge and the menus. Done flags have
 * to be set between start() and firstCheck(), because accepting a document applies its resets and
 * counts the open actions at that moment. The stored copy in bc.cfg decides whether the next
 * answer counts as new.
 */
#include "promo/online_bonus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "frame/startup.h"
#include "menus/menu_test_support.h"
#include "promo/remote_fixture.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::RemoteFixture;
using test::RemoteFixtureOptions;
using Events = std::vector<std::string>;
using Names = std::vector<std::string>;

TEST(OnlineBonusDecode, KeepsWhatIsWellTypedAndLeavesOutTheRest) {
    const auto doc = nlohmann::json::parse(R"json({
        "date": "d1",
        "bonusActions": ["rate", 7, "", "url1"],
        "bonusActions_de": ["sms"],
        "bonusActions_g17": "rate",
        "bonusActionsValuesReveals": {"rate": 4, "sms": 0, "url1": 1000, "a": 1001, "b": 2.5,
                                      "c": "3", "d": 3.0},
        "bonusActionsColors": {"rate": [300, -5, 12.6], "sms": [1, 2], "url1": [1, "x", 3],
                               "a": [10, 20, 30, 40]},
        "bonusActionsText_de": {"rate": "BEWERTEN", "sms": 5},
        "bonusActionsLinks_en": {"url1": "https://example.org/a", "url2": "javascript:alert(1)",
                                 "url3": "file:///etc/passwd", "url4": "https://a b"},
        "resetBonusActions": ["facebook", null],
        "iconInfo": 3,
        "dontUpdateIconInfo": "true"
    })json");
    FieldReport report;
    const OnlineBonusDocument d = decodeOnlineBonus(doc, &report);
    // Bad entries are dropped one by one, here the number 7 and the empty text, and the rest of
    // the list stays.
    EXPECT_EQ(d.bonus.actionLists.at("bonusActions"), (Names{"rate", "url1"}));
    EXPECT_EQ(d.bonus.actionLists.at("bonusActions_de"), (Names{"sms"}));
    // A text where a list belongs drops the whole key; it is not read as a list of one.
    EXPECT_FALSE(d.bonus.actionLists.count("bonusActions_g17"));
    // Amounts have to be whole numbers from 1 to 1000: 0 and 1001 fall outside, 2.5 is not whole
    // and "3" is a text, while 3.0 counts as 3.
    EXPECT_EQ(d.bonus.valuesReveals,
              (std::map<std::string, int>{{"rate", 4}, {"url1", 1000}, {"d", 3}}));
    // Components are clamped and rounded: 300 becomes 255, -5 becomes 0 and 12.6 becomes 13.
    EXPECT_EQ(d.bonus.colors.at("rate"), Color::rgb(255, 0, 13));
    // Components after the third are ignored, but fewer than three, or one that is not a number,
    // lose the colour altogether.
    EXPECT_EQ(d.bonus.colors.at("a"), Color::rgb(10, 20, 30));
    EXPECT_FALSE(d.bonus.colors.count("sms"));
    EXPECT_FALSE(d.bonus.colors.count("url1"));
    EXPECT_EQ(d.bonus.texts.at("de"), (std::map<std::string, std::string>{{"rate", "BEWERTEN"}}));
    // Only web addresses stay. url4 has the right scheme but contains a space, so it goes as well.
    EXPECT_EQ(d.bonus.links.at("en"),
              (std::map<std::string, std::string>{{"url1", "https://example.org/a"}}));
    EXPECT_EQ(d.resetBonusActions, (Names{"facebook"}));
    // A number is accepted here and kept as its text, since the badge shows text.
    EXPECT_EQ(d.iconInfo, "3");
    EXPECT_FALSE(d.dontUpdateIconInfo);  // only the boolean counts
    // Each field left out is named once in the report.
    EXPECT_EQ(report.lines().size(), 18u) << [&] {
        std::string all;
        for (const auto& l : report.lines()) all += l + "\n";
        return all;
    }();
}

TEST(OnlineBonusDecode, AnythingButAnObjectDecodesToNothing) {
    for (const char* text : {"[]", "\"bonusActions\"", "null", "3"}) {
        // The report is optional; without one, unusable input is dropped silently.
        const OnlineBonusDocument d = decodeOnlineBonus(nlohmann::json::parse(text));
        EXPECT_TRUE(d.bonus.actionLists.empty()) << text;
        EXPECT_FALSE(d.iconInfo) << text;
    }
}

// facebook is both offered and reset, so its done flag shows whether a check applied the resets.
// German has a list of its own, which makes the choice by language visible.
const char* const kBody =
    R"({"date":"d1","bonusActions":["facebook","newsletter","url1"],)"
    R"("bonusActions_de":["newsletter"],"bonusActionsValuesReveals":{"newsletter":4},)"
    R"("resetBonusActions":["facebook"]})";

// A started game whose content host serves `body` as the iOS bonus document; the first check
// (500 ms after start) has not run yet.
class OnlineBonusCycle : public ::testing::Test {
  protected:
    // beforeStart is for files the game must find when it starts, such as a stored document or
    // settings. Each call replaces the fixture, so a test may start several games in turn.
    void start(const std::string& body, std::function<void(Game&)> beforeStart = {}) {
        RemoteFixtureOptions o;
        o.startGame = true;
        o.beforeStart = std::move(beforeStart);
        f = std::make_unique<RemoteFixture>(o);
        ASSERT_TRUE(f->setUp());
        // Can be set after the game has started, because the first check is still 500 ms away.
        f->host.answer("xtra_ios.txt", {200, body});
    }
    Game& game() { return f->game(); }
    // Lets the start-up timer fire the first check and waits for its answer.
    void firstCheck() {
        // Brackets the timer: nothing has been requested at 499 ms, and by 501 ms the check has
        // fired.
        f->headless().wait(499);
        EXPECT_EQ(f->host.hits("xtra_ios.txt"), 0);
        f->headless().wait(2);
        ASSERT_TRUE(f->settle());
    }
    void done(const Names& actions) {
        for (const auto& a : actions) game().db->unlock("bonus_" + a);
    }
    bool isDone(const std::string& action) { return game().db->isUnlocked("bonus_" + action); }
    // Empty until a document has gone into force; the menus then use their local values.
    std::optional<OnlineBonus> inForce() { return game().features.onlineBonus(game()); }

    std::unique_ptr<RemoteFixture> f;
};

TEST_F(OnlineBonusCycle, FirstStartAcceptsResetsCountsAndFeedsTheHintsMenu) {
    start(kBody);
    done({"facebook", "newsletter", "twitter"});
    // Throws away the events of the unlocks just made, so the later read shows only what the check
    // did to the flags.
    f->takeEvents("db");
    EXPECT_FALSE(inForce());
    EXPECT_FALSE(bonusActionsAvailable(game()));
    firstCheck();

    EXPECT_EQ(f->takeEvents("xcnsdebug"),
              (Events{"rechecking", "onlinefile", "noFileGetNewOne", "loadedCorrectly"}));
    // Only the reset action is locked again; newsletter and twitter keep their flags.
    EXPECT_EQ(f->takeEvents("db"), (Events{"locked_bonus_facebook"}));
    EXPECT_FALSE(isDone("facebook"));
    EXPECT_TRUE(isDone("newsletter"));
    // Counted over the local list of six (the list in force before), after the reset: two of
    // them are still done.
    EXPECT_EQ(bonusActionsAvailable(game()), "4");
    // The stored copy is the served text unchanged, not a version written out again from the
    // decoded fields.
    EXPECT_EQ(readWholeFile(f->doc("bc.cfg")), kBody);

    ASSERT_TRUE(inForce());
    // English has no list of its own and gets the general one.
    EXPECT_EQ(effectiveBonusActions(inForce(), game().options, "en"),
              (Names{"facebook", "newsletter", "url1"}));
    EXPECT_EQ(effectiveBonusActions(inForce(), game().options, "de"), (Names{"newsletter"}));
    EXPECT_EQ(inForce()->valuesReveals.at("newsletter"), 4);

    // A bonus action that pays clears the badge.
    game().features.clearBonusActionsAvailable(game());
    EXPECT_FALSE(bonusActionsAvailable(game()));
}

struct BadgeCase {
    const char* name;
    const char* extraFields;  // appended to {"bonusActions":[...]
    Names doneBefore;
    // No value means no badge at all, which differs from "0", a badge showing zero.
    std::optional<std::string> badge;
};

TEST_F(OnlineBonusCycle, TheBadgeAfterAcceptance) {
    const Names all{"fbinvite", "facebook", "newsletter", "twitter", "instagramfollow", "fblike"};
    // Without iconInfo the badge counts the open actions among the six local ones: with fblike
    // done that is 6 - 1 = 5, and with fblike also reset it is 6 again. A usable iconInfo replaces
    // the count, and a true dontUpdateIconInfo suppresses both.
    const std::vector<BadgeCase> cases = {
        {"nothing done", "", {}, "6"},
        {"every action done gives 0", "", all, "0"},
        {"a reset counts as open", R"(,"resetBonusActions":["fblike"])", {"fblike"}, "6"},
        {"an unknown reset changes nothing", R"(,"resetBonusActions":["nosuch"])", {"fblike"}, "5"},
        {"iconInfo text", R"(,"iconInfo":"!")", {}, "!"},
        {"iconInfo number", R"(,"iconInfo":12)", {}, "12"},
        {"iconInfo of another kind is absent", R"(,"iconInfo":{"a":1})", {"fblike"}, "5"},
        {"dontUpdateIconInfo hides it",
         R"(,"iconInfo":"!","dontUpdateIconInfo":true)",
         {},
         std::nullopt},
        {"dontUpdateIconInfo false", R"(,"iconInfo":"!","dontUpdateIconInfo":false)", {}, "!"},
        {"dontUpdateIconInfo as text is absent", R"(,"dontUpdateIconInfo":"true")", {}, "6"},
    };
    for (const BadgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // extraFields begins with a comma because it is joined on after the first list. The served
        // action rate is not among the six local ones, so it cannot affect the count.
        start(std::string(R"({"date":"d1","bonusActions":["rate"])") + c.extraFields + "}");
        done(c.doneBefore);
        firstCheck();
        EXPECT_EQ(bonusActionsAvailable(game()), c.badge);
    }
}

TEST_F(OnlineBonusCycle, TheBadgeShowsOnTheQuestionScreensFreeButton) {
    start(R"({"date":"d1","bonusActions":["rate"],"iconInfo":"!"})");
    firstCheck();
    f->headless().wait(600);  // the launch splash
    ASSERT_TRUE(test::tapNamed(f->headless(), "mainmenu.play"));
    f->headless().wait(600);
    Node* badge = f->headless().find("pingcircle");
    ASSERT_NE(badge, nullptr);
    // The badge has several children, so the text is searched for among them without relying on
    // its position.
    bool shows = false;
    for (auto& c : badge->children())
        if (auto* t = dynamic_cast<TextNode*>(c.get())) shows = shows || t->text() == "!";
    EXPECT_TRUE(shows);
}

// The child named `name` of the named node, or nullptr.
Node* childOf(HeadlessGame& g, const std::string& parent, const std::string& name) {
    // Searches below one named button, because the buttons share child names such as amount and
    // label.
    Node* p = g.find(parent);
    if (!p) return nullptr;
    for (auto& c : p->children())
        if (c->name == name) return c.get();
    return nullptr;
}
std::string textOf(Node* n) {
    auto* t = dynamic_cast<TextNode*>(n);
    // A missing node and one without text give the same marker, so a failed comparison prints it
    // and the test does not crash.
    return t ? t->text() : "(no text)";
}

TEST_F(OnlineBonusCycle, TheHintsMenuShowsTheDocumentsListAmountsColoursLabelsAndLinks) {
    start(R"({"date":"d1","bonusActions":["newsletter","url1"],)"
          R"("bonusActionsValuesReveals":{"newsletter":4,"url1":0},)"
          R"("bonusActionsColors":{"url1":[255,150,0]},)"
          R"("bonusActionsText_en":{"url1":"Our new game"},)"
          R"("bonusActionsLinks_en":{"url1":"https://example.org/new"}})");
    firstCheck();
    f->headless().wait(600);
    showCoinsAlert(game(), "menubar");
    f->headless().wait(300);
    HeadlessGame& h = f->headless();
    // facebook is in the local list but not in the document's, so its absence shows that the list
    // was replaced, not merged.
    EXPECT_EQ(h.find("bonusbutton_facebook"), nullptr);
    EXPECT_EQ(textOf(childOf(h, "bonusbutton_newsletter", "amount")), "4");
    // 0 is no reward amount: the local one (3 for url1) stands.
    EXPECT_EQ(textOf(childOf(h, "bonusbutton_url1", "amount")), "3");
    ASSERT_NE(childOf(h, "bonusbutton_url1", "plate"), nullptr);
    EXPECT_EQ(childOf(h, "bonusbutton_url1", "plate")->tint, Color::rgb(255, 150, 0));
    EXPECT_EQ(textOf(childOf(h, "bonusbutton_url1", "label")), "Our new game");

    // The tap has to lead to the document's link for this action.
    ASSERT_TRUE(test::tapNamed(h, "bonusbutton_url1"));
    EXPECT_EQ(game().services.urls->opened, std::vector<std::string>{"https://example.org/new"});
}

TEST_F(OnlineBonusCycle, ALaterStartWithTheSameDateChangesNoFlagsAndShowsNoBadge) {
    // The stored copy has the same date as the served one, so the answer counts as sameValues. The
    // document goes into force, but its reset of facebook is not applied again and nothing is
    // counted.
    start(kBody, [](Game& g) { writeFileAtomically(g.paths.documents / "bc.cfg", kBody); });
    done({"facebook"});
    firstCheck();
    EXPECT_EQ(f->takeEvents("xcnsdebug"),
              (Events{"rechecking", "onlinefile", "sameValues", "loadedCorrectly"}));
    EXPECT_TRUE(isDone("facebook"));
    EXPECT_FALSE(bonusActionsAvailable(game()));
    ASSERT_TRUE(inForce());
    EXPECT_EQ(effectiveBonusActions(inForce(), game().options, "de"), (Names{"newsletter"}));
}

TEST_F(OnlineBonusCycle, ANewDocumentCountsOverTheListInForceBeforeIt) {
    start(R"({"date":"d1","bonusActions":["url1","url2"]})");
    firstCheck();
    done({"url1"});
    // Passes the ten-second throttle; an earlier check would use the stored document and never see
    // d2.
    f->advanceSeconds(11);
    f->host.answer("xtra_ios.txt", {200, R"({"date":"d2","bonusActions":["rate"]})"});
    checkOnlineBonusCoins(game());
    ASSERT_TRUE(f->settle());
    EXPECT_EQ(bonusActionsAvailable(game()), "1");  // url2 of the old list, not rate
    EXPECT_EQ(effectiveBonusActions(inForce(), game().options, "en"), (Names{"rate"}));
}

TEST_F(OnlineBonusCycle, EveryResumeChecksBehindTheTenSecondThrottle) {
    start(kBody);
    firstCheck();
    // Suspends, moves the clock and resumes, then waits for the check that the resume starts. The
    // seconds add up over successive calls.
    auto resumeAfter = [&](long long seconds) {
        onSystemEvent(game(), "applicationSuspend");
        f->advanceSeconds(seconds);
        onSystemEvent(game(), "applicationResume");
        ASSERT_TRUE(f->settle());
    };
    // Drops the events of the first check, so each later read covers one resume only.
    f->takeEvents("xcnsdebug");
    resumeAfter(3);  // a short suspension still checks; the throttle keeps the stored one
    EXPECT_EQ(f->takeEvents("xcnsdebug"),
              (Events{"notrechecking", "offlinefile", "loadedCorrectly"}));
    EXPECT_EQ(f->host.hits("xtra_ios.txt"), 1);
    resumeAfter(8);  // 11 s after the first check
    EXPECT_EQ(f->host.hits("xtra_ios.txt"), 2);
    EXPECT_EQ(f->takeEvents("xcnsdebug"),
              (Events{"rechecking", "onlinefile", "sameValues", "loadedCorrectly"}));
}

TEST_F(OnlineBonusCycle, SwitchedOffTheMenuKeepsItsLocalValues) {
    // The switch has to be on disk before the start, as the game reads its settings then.
    start(kBody, [](Game& g) { writeFileAtomically(g.paths.documents / "s.cfg", "xcns=false\n"); });
    firstCheck();
    EXPECT_EQ(f->host.hits("xtra_ios.txt"), 0);
    EXPECT_EQ(f->storedSetting("laststartxcns"), "0");
    EXPECT_FALSE(inForce());
    EXPECT_EQ(effectiveBonusActions(inForce(), game().options, "en"),
              game().options.tables().bonusActions);
}

TEST_F(OnlineBonusCycle, OfflineTheStoredDocumentGoesIntoForceWithoutResets) {
    start(kBody, [](Game& g) { writeFileAtomically(g.paths.documents / "bc.cfg", kBody); });
    done({"facebook"});
    // Replaces the good answer set by start() before the timer fires. The error page is not valid
    // JSON, which explains the parser error ahead of the fallback to the stored file.
    f->host.answer("xtra_ios.txt", testing::errorPage(503));
    firstCheck();
    EXPECT_EQ(f->takeEvents("xcnsdebug"),
              (Events{"rechecking", "onlinefile", "jsonparserror", "error_noCorrectNewFile",
                      "offlinefile", "loadedCorrectly"}));
    // The stored document lists facebook under its resets, yet the flag stays: a document taken
    // from disk brings its lists into force but neither resets nor counts.
    EXPECT_TRUE(isDone("facebook"));
    EXPECT_FALSE(bonusActionsAvailable(game()));
    EXPECT_TRUE(inForce());
}

}  // namespace
}  // namespace kb
