// Under reduced motion nothing on the question screen, the slides or the sparks moves or
// grows, while every rule's timing (the win panel, the locks during a wave) stays as it is.

#include <gtest/gtest.h>

#include "helpers/play_fixture.h"
#include "play/rank_bar.h"
#include "play/slides.h"
#include "play/top_bar.h"
#include "play/win_panel.h"
#include "toolkit/effects.h"
#include "toolkit/sparkles.h"

namespace kb::test {
namespace {

class ReducedMotionTest : public PlayFixture {
  protected:
    ReducedMotionTest() { game().options.reducedMotion = true; }
    double scaleOf(const Node& n) { return n.xScale * n.yScale; }
};

TEST_F(ReducedMotionTest, RightAnswerKeepsTheWinPanelTimeAndTheLockWithoutAnythingGrowing) {
    show("apple");
    type("apple");
    // Every letter tile and every key keeps its size from the first frame on.
    for (int i = 1; i <= 5; ++i) {
        auto tile = row().position(i)->childTile.lock();
        ASSERT_TRUE(tile);
        EXPECT_DOUBLE_EQ(scaleOf(*tile), 1) << i;
    }
    for (auto& k : keyboard().keys) EXPECT_DOUBLE_EQ(scaleOf(*k), 1);
    EXPECT_FALSE(screen().canPressButtons);
    // The wave is one highlight: all five tiles lit together, none still dark at 200 ms.
    headless().wait(200);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(row().position(i)->childTile.lock()->green.lock()->alpha, 1, 1e-6) << i;
    // The feedback word stays one size while it shows.
    NodePtr word;
    for (auto& c : screen().children())
        if (c->name == "feedbackword") word = c;
    ASSERT_TRUE(word);
    const double wordScale = word->xScale;
    headless().wait(300);
    EXPECT_DOUBLE_EQ(word->xScale, wordScale);
    // 40 × 5 + 800 = 1000 ms, exactly as with motion.
    headless().wait(499);
    EXPECT_FALSE(screen().winGroup.lock());
    EXPECT_FALSE(screen().canPressButtons);
    headless().wait(1);
    EXPECT_TRUE(screen().winGroup.lock());
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(row().position(i)->childTile.lock()->green.lock()->alpha, 0, 1e-6) << i;
}

TEST_F(ReducedMotionTest, WrongAnswerLightsTheWholeRowOnceAndKeepsTheKeysBlocked) {
    show("apple");
    type("apelp");
    auto red = [&](int i) { return row().position(i)->childTile.lock()->red.lock()->alpha; };
    EXPECT_FALSE(screen().canAddLetters);
    headless().wait(120);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(red(i), 1, 1e-6) << i;
    // The row stays lit until the last tile would have begun to clear with motion (399 ms).
    headless().wait(250);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(red(i), 1, 1e-6) << i;
    headless().wait(200);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(red(i), 0, 1e-6) << i;
    EXPECT_FALSE(screen().canAddLetters);
    auto filler = visibleKey("b");
    ASSERT_TRUE(filler);
    tapNode(*filler);
    EXPECT_EQ(rowText(), "apelp");
}

TEST_F(ReducedMotionTest, SlidesFadeInPlaceOverTheSameTime) {
    NodePtr layer = game().sg.lock();
    NodePtr before = newGroup(layer.get()), after = newGroup(layer.get());
    newRect(before.get(), 160, 284, 320, 568);
    newRect(after.get(), 160, 284, 320, 568);
    bool done = false;
    animateSlides(game(), before, after, "left", [&done] { done = true; });
    EXPECT_DOUBLE_EQ(after->x, 0);
    EXPECT_DOUBLE_EQ(after->alpha, 0);
    headless().wait(250);
    EXPECT_DOUBLE_EQ(before->x, 0);
    EXPECT_DOUBLE_EQ(after->x, 0);
    EXPECT_GT(before->alpha, 0.2);
    EXPECT_LT(before->alpha, 0.8);
    headless().wait(240);
    EXPECT_FALSE(before->isRemoved());
    EXPECT_FALSE(done);
    headless().wait(30);
    EXPECT_TRUE(before->isRemoved());
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(after->alpha, 1);
}

TEST_F(ReducedMotionTest, PopsHighlightInPlaceForTheirWholeTime) {
    NodePtr layer = game().sg.lock();
    NodePtr button = newRect(layer.get(), 100, 100, 40, 40);
    popEffect(game(), button.get());
    EXPECT_DOUBLE_EQ(scaleOf(*button), 1);
    EXPECT_LT(button->alpha, 0.5);
    headless().wait(400);
    EXPECT_DOUBLE_EQ(scaleOf(*button), 1);
    EXPECT_LT(button->alpha, 1);
    headless().wait(420);
    EXPECT_DOUBLE_EQ(button->alpha, 1);
}

TEST_F(ReducedMotionTest, SparklesShowNoSparkAndEndWhenTheyWould) {
    NodePtr layer = game().sg.lock();
    NodePtr field = createSparkleGroup(game());
    NodePtr pop = createSparkePop(game());
    SparkleSwipeOptions so;
    NodePtr swipe = createSparkleSwipe(game(), so);
    for (const NodePtr& n : {field, pop, swipe}) layer->insert(n);
    auto sparks = [](const Node& n) {
        size_t count = 0;
        for (auto& c : n.children()) count += c->name == "spark";
        return count;
    };
    EXPECT_EQ(sparks(*field) + sparks(*pop) + sparks(*swipe), 0u);
    headless().wait(50);
    EXPECT_TRUE(pop->isRemoved());
    // The sweep ends 2 × 800 + 400 ms after it began, as with its sparks.
    headless().wait(2 * so.anitime + 400 - 100);
    EXPECT_FALSE(swipe->isRemoved());
    headless().wait(100);
    EXPECT_TRUE(swipe->isRemoved());
    EXPECT_EQ(sparks(*field), 0u);
}

// The rank bar fades in and out where it shows instead of sliding, over the slide's 400 ms, and
// its meter stands at its new fill at once.
TEST_F(ReducedMotionTest, TheRankBarFadesInPlaceAndItsMeterStandsAtOnce) {
    TopBar* bar = topBar(game());
    ASSERT_NE(bar, nullptr);
    RankBar* rank = bar->rankBar();
    ASSERT_NE(rank, nullptr);
    rank->show();
    headless().wait(400);
    ASSERT_NEAR(rank->y, RankBar::kShownTop, 1e-9);
    rank->hide();
    headless().wait(200);
    EXPECT_NEAR(rank->y, RankBar::kShownTop, 1e-9) << "no slide while it fades";
    EXPECT_GT(rank->alpha, 0.2);
    EXPECT_LT(rank->alpha, 0.8);
    headless().wait(220);
    EXPECT_NEAR(rank->alpha, 0, 1e-9);
    EXPECT_NEAR(rank->y, RankBar::kHiddenTop, 1e-9) << "put away once unseen";
    rank->show();
    EXPECT_NEAR(rank->y, RankBar::kShownTop, 1e-9);
    headless().wait(200);
    EXPECT_GT(rank->alpha, 0.2);
    EXPECT_LT(rank->alpha, 0.8);
    headless().wait(220);
    EXPECT_NEAR(rank->alpha, 1, 1e-9);

    Node* fill = nullptr;
    for (auto& c : rank->children())
        if (c->name == "rankbar.fill") fill = c.get();
    ASSERT_NE(fill, nullptr);
    rank->scaleBar(60);
    EXPECT_NEAR(fill->xScale, 0.6, 1e-9);
    headless().wait(250);
    EXPECT_NEAR(fill->xScale, 0.6, 1e-9);
}

}  // namespace
}  // namespace kb::test
