/*
 * Checks when the rating prompt opens, what each answer does, and how the count of qualifying
 * moments lasts from run to run. Each offerRating() call reads r.cfg, adds one and opens the
 * prompt when the result is a multiple of the period. A moment that opens nothing is written at
 * once; one that opens the prompt is written by the answer. "Not now" keeps the count going, while
 * "rate" and "never" store -1, which ends the prompts. Tests therefore set up a moment by writing
 * the file first: "6" makes the next call with period 7 due.
 */
#include "promo/rating_prompt.h"

#include <gtest/gtest.h>

#include <functional>

#include "helpers/headless_game.h"
#include "menus/bonus_actions.h"
#include "menus/hints_menu.h"
#include "platform/atomic_file.h"
#include "storage/player_store.h"

namespace kb::test {
namespace {

class RatingPromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Start-up's own qualifying moment (at 400 ms) is over before each test counts.
        hg.wait(500);
        // offerRating() reads the file at each call, so deleting it is enough to count from zero,
        // although rp was built before this point.
        std::filesystem::remove(counterFile());
    }
    Game& game() { return hg.game(); }
    std::filesystem::path counterFile() { return hg.documents() / "r.cfg"; }
    std::string counterText() { return readWholeFile(counterFile()).value_or("<none>"); }
    Node* prompt() { return hg.find("rateprompt"); }
    // Answers the open prompt by tapping its button, once its fall-in has ended.
    void answer(const std::string& which) {
        hg.wait(800);
        Node* b = hg.find("rateprompt." + which);
        ASSERT_NE(b, nullptr) << which;
        Rect r = b->contentBounds();
        hg.tap(r.x + r.w / 2, r.y + r.h / 2);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // its next line.
        ASSERT_EQ(prompt(), nullptr) << "the answer " << which << " removes the prompt";
    }
    long count(const std::string& event) {
        const auto& e = game().services.analytics->events;
        return std::count(e.begin(), e.end(), event);
    }
    // Calls offerRating(every) `calls` times, answering each prompt with `reply`; returns the
    // calls (1-based) that showed it.
    std::vector<int> moments(RatingPrompt& rp, int every, int calls, const std::string& reply) {
        std::vector<int> shown;
        for (int i = 1; i <= calls; ++i) {
            rp.offerRating(every);
            // The prompt is answered before the next call, because a moment that comes while it is
            // open is counted without opening another.
            if (prompt()) {
                shown.push_back(i);
                answer(reply);
            }
        }
        return shown;
    }

    // Must stay above rp, which is built from this game: members are constructed in the order they
    // are declared and destroyed in reverse.
    HeadlessGame hg;
    std::shared_ptr<RatingPrompt> rp = std::make_shared<RatingPrompt>(hg.game());
};

TEST_F(RatingPromptTest, ThePromptComesAtEveryNthQualifyingMomentWhileTheAnswerIsNotNow) {
    struct Row {
        std::string file;  // "": no file
        int every;
        int calls;
        std::vector<int> shown;
        std::string after;
    };
    // Starting from "5" with period 7, the second call reaches 7 and the ninth reaches 14, and ten
    // calls leave 15 in the file.
    const std::vector<Row> rows = {
        {"", 7, 21, {7, 14, 21}, "21"},
        {"5", 7, 10, {2, 9}, "15"},
        {"", 3, 7, {3, 6}, "7"},
        // A period below one would divide by zero: the default of 10 stands in.
        {"", 0, 10, {10}, "10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("file '" + row.file + "' every " + std::to_string(row.every));
        std::filesystem::remove(counterFile());
        if (!row.file.empty()) {
            ASSERT_TRUE(writeFileAtomically(counterFile(), row.file));
        }
        rp = std::make_shared<RatingPrompt>(game());
        EXPECT_EQ(moments(*rp, row.every, row.calls, "no"), row.shown);
        EXPECT_EQ(counterText(), row.after);
    }
    // The rows show 3 + 2 + 2 + 1 = 8 prompts, each answered with "no".
    EXPECT_EQ(count("promo_rate_display"), 8);
    EXPECT_EQ(count("promo_rate_no"), 8);
}

TEST_F(RatingPromptTest, ThePromptShowsItsTextsWithTheBonusFilledIn) {
    ASSERT_TRUE(writeFileAtomically(counterFile(), "6"));
    rp->offerRating(7);
    hg.wait(800);
    // A std::function, so that the lambda can call itself for the children and reach every text
    // under the prompt.
    std::function<void(Node&)> noPlaceholder = [&](Node& n) {
        if (auto* t = dynamic_cast<TextNode*>(&n)) {
            EXPECT_EQ(t->text().find("XBONUSAMOUNTX"), std::string::npos) << t->text();
        }
        for (auto& c : n.children()) noPlaceholder(*c);
    };
    ASSERT_NE(prompt(), nullptr);
    noPlaceholder(*prompt());
    Node* panel = hg.find("rateprompt.panel");
    EXPECT_NEAR(panel->y, game().device.cy, 0.01) << "the panel rests after its bounce";
    EXPECT_NEAR(panel->rotation, 0, 0.01);
    // Touches never reach what lies under the prompt.
    hg.tap(10, 10);
    // The tap in the corner must neither close the prompt nor count as an answer.
    EXPECT_NE(prompt(), nullptr);
}

TEST_F(RatingPromptTest, RateOrNeverEndThePromptsForGood) {
    for (const std::string reply : {"rate", "never"}) {
        SCOPED_TRACE(reply);
        std::filesystem::remove(counterFile());
        // Opened addresses pile up over the rows, and the "never" row must find none.
        game().services.urls->opened.clear();
        rp = std::make_shared<RatingPrompt>(game());
        EXPECT_EQ(moments(*rp, 7, 7, reply), std::vector<int>{7});
        EXPECT_EQ(counterText(), "-1");
        // Thirty more moments would hold four due ones, at 7, 14, 21 and 28, if the count still
        // ran or started again.
        EXPECT_EQ(moments(*rp, 7, 30, reply), std::vector<int>{});
        EXPECT_EQ(counterText(), "-1");
        // Headless, like the desktop, the store's app link cannot be opened: its web page is.
        const std::vector<std::string> store = {game().settings.get("rateWebLinkIos")};
        EXPECT_EQ(game().services.urls->opened,
                  reply == "rate" ? store : std::vector<std::string>{});
    }
    // These counts cover both rows, so a value of 1 also shows that "never" opened no rating page.
    EXPECT_EQ(count("rate_rateOpened"), 1);
    EXPECT_EQ(count("rate_rateOpened_popup"), 1);
    EXPECT_EQ(count("promo_rate_rate"), 1);
    EXPECT_EQ(count("promo_rate_never"), 1);
}

TEST_F(RatingPromptTest, AMomentWhileThePromptIsOpenIsCountedWithoutASecondPrompt) {
    ASSERT_TRUE(writeFileAtomically(counterFile(), "6"));
    rp->offerRating(7);
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(counterText(), "6") << "the moment that opens the prompt is written by the answer";
    // The file still says 6, so this second moment becomes 7 and is written at once, being one
    // that opens no prompt.
    rp->offerRating(7);
    EXPECT_EQ(counterText(), "7");
    EXPECT_EQ(count("promo_rate_display"), 1);
    answer("no");
    // The answer stores 7, the number of the moment that opened the prompt, and does not add
    // another to it.
    EXPECT_EQ(counterText(), "7");
}

TEST_F(RatingPromptTest, AGameEndedWithThePromptOpenShowsItAgainAtTheSameMoment) {
    ASSERT_TRUE(writeFileAtomically(counterFile(), "6"));
    rp->offerRating(7);
    ASSERT_NE(prompt(), nullptr);
    prompt()->removeSelf();  // the game ends; the next run starts from the file
    auto next = std::make_shared<RatingPrompt>(game());
    // No answer was given, so the file still holds 6 and the new object arrives at 7 again.
    next->offerRating(7);
    EXPECT_NE(prompt(), nullptr);
}

TEST_F(RatingPromptTest, ACounterFileThatIsNotAUsableNumberCountsFromZero) {
    // Each text must count as 0, which makes this moment 1. "7x" must not pass as 7, and the last
    // one is too large for a 64-bit integer. Of the negative numbers, -1 has its own meaning as
    // the end of the prompts; -5 has none.
    for (const std::string text : {"abc", "", "7x", "0x10", "3.5", "-5", "99999999999999999999"}) {
        SCOPED_TRACE("'" + text + "'");
        ASSERT_TRUE(writeFileAtomically(counterFile(), text));
        rp->offerRating(7);
        EXPECT_EQ(counterText(), "1");
        EXPECT_EQ(prompt(), nullptr);
    }
    // 41 + 1 = 42 = 6 * 7, so the prompt opens if the space and the line end are ignored.
    ASSERT_TRUE(writeFileAtomically(counterFile(), " 41\n"));
    rp->offerRating(7);
    EXPECT_NE(prompt(), nullptr) << "a number with a line end is still a number";
}

TEST_F(RatingPromptTest, EscapeAndReturnAnswerNotNow) {
    for (const std::string key : {"escape", "return"}) {
        SCOPED_TRACE(key);
        // Written again for each key, since the answer before it left 7 in the file.
        ASSERT_TRUE(writeFileAtomically(counterFile(), "6"));
        rp->offerRating(7);
        ASSERT_NE(prompt(), nullptr);
        game().stage().key(KeyEvent{key, ""});
        EXPECT_EQ(prompt(), nullptr);
        EXPECT_EQ(counterText(), "7") << "not now keeps the count";
    }
    EXPECT_EQ(count("promo_rate_no"), 2);
    EXPECT_TRUE(game().services.urls->opened.empty());
}

// The prompt says "As a thank-you, you get 3 free hints!": rating pays them, and rating from the
// prompt and from the hints menu pays once in all, whichever comes first.
TEST(RatingPromptReward, RateNowPaysThePromisedHintsOnceTogetherWithTheHintsMenu) {
    // Each order gets a game of its own, because the first payment is remembered in the store as
    // bonus_rate and would block the second round.
    for (const bool promptFirst : {true, false}) {
        SCOPED_TRACE(promptFirst ? "prompt, then hints menu" : "hints menu, then prompt");
        HeadlessGame hg({.releaseBuild = true});
        hg.wait(500);
        Game& game = hg.game();
        auto rp = std::make_shared<RatingPrompt>(game);
        const long start = game.options.revealAmount();
        // A failed ASSERT in here ends the lambda alone; the checks after the call still run.
        auto fromPrompt = [&] {
            ASSERT_TRUE(writeFileAtomically(hg.documents() / "r.cfg", "6"));
            rp->offerRating(7);
            hg.wait(800);
            Node* b = hg.find("rateprompt.rate");
            ASSERT_NE(b, nullptr);
            const Rect r = b->contentBounds();
            hg.tap(r.x + r.w / 2, r.y + r.h / 2);
            EXPECT_EQ(hg.find("rateprompt"), nullptr);
        };
        std::shared_ptr<BonusActions> menu = loadHintsMenu(game);
        auto fromMenu = [&] { menu->getBonusHints("rate", "hintmenu", {}); };
        if (promptFirst) {
            fromPrompt();
            // 999 ms and then 1 ms more place the payment at exactly one second after the tap.
            hg.wait(999);
            EXPECT_EQ(game.options.revealAmount(), start) << "paid after a second";
            hg.wait(1);
            EXPECT_EQ(game.options.revealAmount(), start + 3);
            EXPECT_TRUE(game.db->isUnlocked("bonus_rate"));
            // The second route runs with bonus_rate already unlocked, so the total must stay at
            // three more than at the start.
            fromMenu();
        } else {
            fromMenu();
            hg.wait(1000);
            EXPECT_EQ(game.options.revealAmount(), start + 3);
            fromPrompt();
        }
        // Twice the payment delay, so that a second payment on its way would have arrived.
        hg.wait(2000);
        EXPECT_EQ(game.options.revealAmount(), start + 3);
    }
}

// Under reduced motion the prompt fades in at its place over the fall's and the bounce's time,
// never moving or turning.
TEST_F(RatingPromptTest, UnderReducedMotionThePromptFadesInAtItsPlace) {
    game().options.reducedMotion = true;
    // With period 1 the first moment is already due, so no counter file is needed.
    rp->offerRating(1);
    ASSERT_NE(prompt(), nullptr);
    Node* panel = hg.find("rateprompt.panel");
    ASSERT_NE(panel, nullptr);
    std::vector<double> alphas;
    // 50 frames of 1000 / 60 ms make about 833 ms, enough for the whole fade. Place and angle are
    // checked at each frame, since a movement that ends where it began would escape a check at the
    // end.
    for (int f = 0; f < 50; ++f) {
        hg.wait(1000.0 / 60);
        EXPECT_NEAR(panel->y, game().device.cy, 1e-9) << "frame " << f;
        EXPECT_NEAR(panel->rotation, 0, 1e-9) << "frame " << f;
        alphas.push_back(panel->alpha);
    }
    // Index 10 is the eleventh frame, about 183 ms in. An alpha below one half there shows a
    // gradual fade and not a prompt that appears at once.
    EXPECT_LT(alphas[10], 0.5);
    EXPECT_NEAR(alphas.back(), 1, 1e-9);
    answer("no");
}

}  // namespace
}  // namespace kb::test
