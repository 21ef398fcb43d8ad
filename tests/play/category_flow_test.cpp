#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "content/lang.h"
#include "menus/main_menu.h"
#include "menus/menu_test_support.h"
#include "play/category_view.h"
#include "play/completed_panel.h"
#include "play/question_screen.h"
#include "play/top_bar.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::contains;
using test::eventsSince;
using test::findShown;
using test::HeadlessGame;
using test::soundsSince;
using test::tapNamed;

struct FlowFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    int total = 0;
    void SetUp() override {
        g.wait(700);
        total = game.catalogue->categoryLength("arcade");
        ASSERT_GT(total, 1);
    }
    std::shared_ptr<CategoryView> view() {
        return std::dynamic_pointer_cast<CategoryView>(game.mg.cat.lock());
    }
    QuestionScreen* screen() {
        auto v = view();
        return v ? dynamic_cast<QuestionScreen*>(v->q.lock().get()) : nullptr;
    }
    void play() {
        tapNamed(g, "mainmenu.play");
        g.wait(600);
    }
};

TEST_F(FlowFixture, FreshProgressOpensPuzzleOneWithItsEvents) {
    const size_t mark = game.services.analytics->events.size();
    play();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->params.number, 1);
    EXPECT_EQ(screen()->params.wordKey, game.catalogue->contentMaster["arcade"][0]);
    EXPECT_EQ(screen()->params.categoryLength, total);
    EXPECT_EQ(game.options.currentSlideType, SlideType::quiz);
    const auto ev = eventsSince(game, mark);
    EXPECT_TRUE(contains(ev, "game_showCategory"));
    EXPECT_TRUE(contains(ev, "game_showCategory_arcade"));
    // The menu slid out and is gone; the screen sits at the origin.
    EXPECT_TRUE(game.mg.main.expired() || game.mg.main.lock()->isRemoved());
    EXPECT_NEAR(screen()->x + view()->x, 0, 1e-6);
}

// The play button slides the category view in with one back ease: the first puzzle comes with
// it, so the picture overshoots once (a tenth of the canvas), not by the sum of two slides.
TEST_F(FlowFixture, TheFirstPuzzleArrivesWithTheViewInOneSlide) {
    tapNamed(g, "mainmenu.play");
    ASSERT_NE(screen(), nullptr);
    const double sw = game.device.sw;
    double leftmost = sw;
    for (int frame = 0; frame < 32; ++frame) {
        g.wait(1000.0 / 60);
        ASSERT_NE(screen(), nullptr);
        EXPECT_DOUBLE_EQ(screen()->x, 0) << "frame " << frame;
        leftmost = std::min(leftmost, view()->x + screen()->x);
    }
    EXPECT_LT(leftmost, 0);  // the view's own overshoot is still there
    EXPECT_GT(leftmost, -0.11 * sw);
    EXPECT_NEAR(view()->x + screen()->x, 0, 1e-6);

    // From puzzle to puzzle the screens still slide inside the resting view.
    game.db->updateScore("arcade", 2);
    game.options.nextQuestion();
    EXPECT_DOUBLE_EQ(screen()->x, sw);
    g.wait(520);
    EXPECT_DOUBLE_EQ(screen()->x, 0);
    EXPECT_EQ(screen()->params.number, 2);
}

TEST_F(FlowFixture, StoredScoreDecidesTheScreen) {
    game.db->updateScore("arcade", total, true);
    play();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->params.number, total);
    EXPECT_EQ(findShown(g, "completedpanel"), nullptr);
}

TEST_F(FlowFixture, PastTheLastPuzzleTheCompletedPanelOpensAtOnce) {
    game.db->updateScore("arcade", total + 1, true);
    const size_t ev0 = game.services.analytics->events.size();
    const size_t snd0 = g.sounds().played().size();
    play();
    ASSERT_NE(findShown(g, "completedpanel"), nullptr);
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(contains(soundsSince(g, snd0), "sound/final_screen.mp3"));
    const auto ev = eventsSince(game, ev0);
    EXPECT_TRUE(contains(ev, "game_completedGategory"));
    EXPECT_TRUE(contains(ev, "game_completedGategory_arcade"));
    EXPECT_TRUE(game.db->isUnlocked("completed_arcade"));
}

TEST_F(FlowFixture, ResetBringsPuzzleOneBackOnceAndKeepsTheCompletedScores) {
    game.db->updateCompletedScore("arcade", total + 1, true);
    game.db->updateScore("arcade", total + 1, true);
    play();
    ASSERT_NE(findShown(g, "completedpanel"), nullptr);
    const size_t ev0 = game.services.analytics->events.size();
    tapNamed(g, "completedpanel.reset");
    g.wait(100);
    // A second tap while the panel slides out does nothing.
    tapNamed(g, "completedpanel.reset");
    g.wait(900);
    const auto ev = eventsSince(game, ev0);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "game_categoryReset"), 1);
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->params.number, 1);
    EXPECT_EQ(findShown(g, "completedpanel"), nullptr);
    EXPECT_EQ(game.db->getScore("arcade"), 1);
    EXPECT_EQ(game.db->getCompletedScore("arcade"), total + 1);
    // The rank bar is back at rank 0.
    EXPECT_EQ(topBar(game)->rankValues().currentRank, 0);
    EXPECT_EQ(topBar(game)->rankValues().currentObjectNo, 1);
}

// A record skipped at load time (its answer was unusable) must not leave the player stuck
// before it: the flow shows the next puzzle that has one.
TEST_F(FlowFixture, APuzzleWithoutARecordIsPassedOver) {
    const std::string second = game.catalogue->contentMaster["arcade"][1];
    const std::string third = game.catalogue->contentMaster["arcade"][2];
    game.catalogue->contentNames["en"].erase(second);
    game.db->updateScore("arcade", 2);
    play();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->params.number, 3);
    EXPECT_EQ(screen()->params.wordKey, third);
    EXPECT_EQ(game.db->getScore("arcade"), 2);
}

// An empty category, or one whose remaining puzzles all lack a record, is not a completed one:
// no completed panel, so no restart that would write position 1 over the real position.
TEST_F(FlowFixture, AnEmptyOrUnplayableRestOfACategoryShowsNoCompletedPanel) {
    std::vector<std::string>& keys = game.catalogue->contentMaster["arcade"];
    const std::vector<std::string> shipped = keys;
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty category" : "no record from position 5 on");
        keys = shipped;
        game.db->updateScore("arcade", 5);
        if (empty) {
            keys.clear();
        } else {
            for (size_t i = 4; i < keys.size(); ++i)
                game.catalogue->contentNames["en"].erase(keys[i]);
        }
        play();
        EXPECT_EQ(findShown(g, "completedpanel"), nullptr);
        EXPECT_EQ(screen(), nullptr);
        EXPECT_FALSE(game.db->isUnlocked("completed_arcade"));
        EXPECT_EQ(game.db->getScore("arcade"), 5);
        tapNamed(g, "topbar.back");
        g.wait(600);
    }
}

TEST_F(FlowFixture, MoreGamesOpensItsLinkOnEveryRelease) {
    game.db->updateScore("arcade", total + 1, true);
    play();
    const size_t before = game.services.urls->opened.size();
    tapNamed(g, "completedpanel.moregames");
    tapNamed(g, "completedpanel.moregames");
    ASSERT_EQ(game.services.urls->opened.size(), before + 2);
    EXPECT_EQ(game.services.urls->opened.back(), game.options.tables().completedMoreAppsButtonLink);
}

TEST_F(FlowFixture, BackDuringTheSlideReturnsToAFreshMenu) {
    tapNamed(g, "mainmenu.play");
    g.wait(100);
    auto cat = game.mg.cat.lock();
    ASSERT_TRUE(cat);
    ASSERT_TRUE(tapNamed(g, "topbar.back"));
    EXPECT_EQ(game.options.currentSlideType, SlideType::mainMenu);
    EXPECT_EQ(topBar(game)->currentMode(), SlideType::mainMenu);
    auto menu = game.mg.main.lock();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->isRemoved());
    g.wait(490);
    EXPECT_FALSE(cat->isRemoved());
    g.wait(20);
    EXPECT_TRUE(cat->isRemoved());
    EXPECT_NEAR(menu->x, 0, 1e-6);
    // Exactly one menu on screen.
    EXPECT_EQ(test::countNamed(game.stage().root(), "mainmenu"), 1);
}

TEST_F(FlowFixture, BuildingAViewCancelsTheTransitionManagersTimers) {
    // A delayed sound of a previous screen must not play on the next one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "category view" : "main menu");
        bool fired = false;
        game.stage().root().after(
            300, [&fired] { fired = true; }, Lifetime::view);
        if (round == 0)
            tapNamed(g, "mainmenu.play");
        else
            tapNamed(g, "topbar.back");
        g.wait(400);
        EXPECT_FALSE(fired);
        g.wait(300);
    }
}

TEST_F(FlowFixture, EachLanguageKeepsItsOwnPosition) {
    game.db->updateScore("arcade", 5, true);
    game.lang->set(game, "de");
    game.db->updateScore("arcade", 3, true);
    play();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->params.number, 3);
    auto rec = game.catalogue->lookup("arcade", 3, "de");
    ASSERT_TRUE(rec && rec->record);
    EXPECT_EQ(screen()->params.word, rec->record->word);
}

// The body hangs from 220 points below the top edge, clear of the headline above it and of
// the more-games button below, in every language (the longest texts are squeezed, not moved).
TEST_F(FlowFixture, CompletedBodyLiesBetweenTheHeadlineAndTheButtons) {
    for (const std::string code : {"en", "de", "nl", "fr", "no", "da", "sv"}) {
        SCOPED_TRACE(code);
        game.lang->set(game, code);
        NodePtr panel = newCompletedGroup(game, CompletedOptions{"arcade", {}});
        Node* body = nullptr;
        Node* headline = nullptr;
        Node* more = nullptr;
        for (auto& c : panel->children()) {
            if (c->name == "completedpanel.body") body = c.get();
            if (c->name == "completedpanel.headline") headline = c.get();
            if (c->name == "completedpanel.moregames") more = c.get();
        }
        ASSERT_TRUE(body && headline && more);
        const Rect b = body->contentBounds(), h = headline->contentBounds(),
                   m = more->contentBounds();
        EXPECT_NEAR(b.y, 220, 0.01);
        EXPECT_NEAR(b.x + b.w / 2, 176, 1.0);  // 16 points right of the middle
        EXPECT_LE(b.w, 260.01);
        EXPECT_LE(b.h, 200.01);
        EXPECT_LT(h.y + h.h, b.y);
        EXPECT_LT(b.y + b.h, m.y);
    }
}

}  // namespace
}  // namespace kb
