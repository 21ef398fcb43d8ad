/*
 * Steps the clock through fades, delayed pops, sparkles and the purchase popup and reads node
 * values at chosen moments. Each wait(ms) adds to the ones before it, so the checks in a test form
 * a timeline and cannot be reordered freely. Effects that remove themselves are watched through a
 * weak NodeRef: once the test has dropped its own pointer, expired() shows that the tree has let
 * go. The count of active tweens shows whether an effect left anything running.
 */
#include "toolkit/effects.h"

#include <gtest/gtest.h>

#include "toolkit/purchase_popup.h"
#include "toolkit/sparkles.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

class EffectsTest : public test::ToolkitTest {};

TEST_F(EffectsTest, AnimateAlphaStartsAtFromAndFadesLinearly) {
    NodePtr r = newRect(&root(), 0, 0, 10, 10);
    // The target comes before the start value: 400 ms, to 0.8, from 0.2. Half way that gives 0.2 +
    // 0.6 / 2 = 0.5. The second wait goes one millisecond past the end, so the last step has been
    // applied.
    animateAlpha(game(), r.get(), 400, 0.8, 0.2);
    EXPECT_DOUBLE_EQ(r->alpha, 0.2);
    wait(200);
    EXPECT_NEAR(r->alpha, 0.5, 1e-6);
    wait(201);
    EXPECT_NEAR(r->alpha, 0.8, 1e-6);
    // A null node has to be accepted and ignored.
    animateAlpha(game(), nullptr);
}

TEST_F(EffectsTest, PopEffectGrowsFromAFifthAfterItsDelay) {
    NodePtr now = newRect(&root(), 0, 0, 10, 10);
    NodePtr later = newRect(&root(), 0, 0, 10, 10);
    // The left anchor is there to be changed: when the pop starts it moves the anchor to the
    // middle, so that the node grows from its centre. Until the delay has passed, the scale stays
    // as it was.
    later->anchorX = 0;
    popEffect(game(), now.get());
    popEffect(game(), later.get(), 100);
    EXPECT_DOUBLE_EQ(now->xScale, 0.2);
    EXPECT_DOUBLE_EQ(later->xScale, 1);
    wait(100);
    EXPECT_DOUBLE_EQ(later->xScale, 0.2);
    EXPECT_DOUBLE_EQ(later->anchorX, 0.5);
    wait(801);
    EXPECT_NEAR(now->xScale, 1, 1e-6);
    EXPECT_NEAR(later->yScale, 1, 1e-6);
}

TEST_F(EffectsTest, ADelayedPopNeverTouchesARemovedOrCancelledObject) {
    NodePtr gone = newRect(&root(), 0, 0, 10, 10);
    NodePtr kept = newRect(&root(), 0, 0, 10, 10);
    popEffect(game(), gone.get(), 100);
    popEffect(game(), kept.get(), 100);
    // The test's own pointers keep both nodes alive, so their scales can still be read after the
    // delay of 100 ms has run out. One node has left the tree, while the other is still in it and
    // depends on the cancel below. A pop that started anyway would have put the scale at 0.2.
    gone->removeSelf();
    game().stage().transition().cancelAll();  // a view rebuilt before the pop
    wait(200);
    EXPECT_DOUBLE_EQ(gone->xScale, 1);
    EXPECT_DOUBLE_EQ(kept->xScale, 1);
    popEffect(game(), nullptr, 10);
}

TEST_F(EffectsTest, PingCircleShowsItsCount) {
    NodePtr p = createPingCirlce(game(), 3);
    auto* count = dynamic_cast<TextNode*>(findIn(*p, "count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "3");
    Node* circle = findIn(*p, "circle");
    ASSERT_TRUE(circle);
    EXPECT_DOUBLE_EQ(circle->width(), 22);
    NodePtr byDefault = createPingCirlce(game());
    auto* one = dynamic_cast<TextNode*>(findIn(*byDefault, "count"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->text(), "1");
}

TEST_F(EffectsTest, SparkleBurstFliesOutAndRemovesItselfWithItsLastSpark) {
    NodePtr burst = createSparkePop(game(), SparkePopOptions{.x = 50,
                                                             .y = 60,
                                                             .w = 40,
                                                             .h = 20,
                                                             .amount = 12,
                                                             .time = 200,
                                                             .color = Color::rgb(255, 0, 0),
                                                             .size = 4});
    root().insert(burst);
    EXPECT_DOUBLE_EQ(burst->x, 50);
    EXPECT_EQ(burst->numChildren(), 12u);
    for (const auto& s : burst->children()) {
        EXPECT_EQ(s->tint, Color::rgb(255, 0, 0));
        EXPECT_GE(s->xScale, 0.5 - 1e-9);
        EXPECT_LE(s->xScale, 0.9 + 1e-9);
    }
    NodeRef ref = burst;
    // Leaves the tree as the lasting owner, so the reference expires as soon as the burst removes
    // itself.
    burst.reset();
    wait(150);
    // Sparks head for whole-number offsets within the spread.
    for (const auto& s : ref.lock()->children()) {
        // The spread is centred on the burst, so w = 40 and h = 20 allow offsets of up to 20 and
        // 10 to either side.
        EXPECT_LE(std::abs(s->x), 20 + 1e-9);
        EXPECT_LE(std::abs(s->y), 10 + 1e-9);
    }
    // With time = 200 the slowest spark ends at 400 ms; 150 + 251 = 401 is just past that.
    wait(251);  // the slowest spark takes 2 × time
    EXPECT_TRUE(ref.expired());
}

// The sparks are seeded from the clock; after 71.6 minutes its microseconds no longer fit in
// 32 bits, and neither do the seconds of a far-off wall clock.
TEST_F(EffectsTest, SparklesStartAfterHoursOnTheClock) {
    // 72 minutes are 4.32e9 microseconds, just above the 32-bit limit of about 4.29e9. The second
    // value lies far beyond it.
    for (const double ms : {72 * 60 * 1000.0, 1e12}) {
        SCOPED_TRACE(ms);
        game().rt.advanceTo(ms);
        NodePtr pop = createSparkePop(game(), SparkePopOptions{.amount = 3});
        NodePtr field = createSparkleGroup(game(), SparkleGroupOptions{.amount = 3});
        NodePtr swipe = createSparkleSwipe(game(), SparkleSwipeOptions{.amount = 3});
        EXPECT_EQ(pop->numChildren(), 3u);
        EXPECT_EQ(field->numChildren(), 3u);
        EXPECT_GT(swipe->numChildren(), 0u);
    }
}

// A spread far wider than the screen still draws offsets within it.
TEST_F(EffectsTest, SparkleBurstTakesAnyWidth) {
    NodePtr burst = createSparkePop(game(), SparkePopOptions{.w = 1e12, .amount = 2});
    root().insert(burst);
    wait(10);
    // Half of 1e12 is 5e11, far more than a 32-bit integer can hold, so the whole-number draw
    // needs a wider type. The extra 1 leaves room for rounding.
    for (const auto& s : burst->children()) EXPECT_LE(std::abs(s->x), 5e11 + 1);
}

TEST_F(EffectsTest, SparkleFieldLoopsUntilRemovedAndThenStops) {
    NodePtr field = createSparkleGroup(game(), SparkleGroupOptions{.amount = 5});
    root().insert(field);
    wait(5000);
    EXPECT_EQ(field->numChildren(), 5u);
    EXPECT_GT(game().stage().scheduler().activeTweenCount(), 0u) << "still twinkling";
    double maxAlpha = 0;
    // Samples 60 steps of 20 ms and keeps the highest alpha, because a single reading could catch
    // all the sparks while they are faint.
    for (int i = 0; i < 60; ++i) {
        wait(20);
        for (const auto& s : field->children()) maxAlpha = std::max(maxAlpha, s->alpha);
    }
    EXPECT_GT(maxAlpha, 0.5);
    field->removeSelf();
    wait(20);
    // A loop that went on starting new tweens after its field was removed would show up here. The
    // short wait before it gives the scheduler a step in which to drop the old ones.
    EXPECT_EQ(game().stage().scheduler().activeTweenCount(), 0u);
}

TEST_F(EffectsTest, SparkleSwipeSweepsThenFadesAndRemovesItself) {
    NodePtr swipe = createSparkleSwipe(game(), SparkleSwipeOptions{.amount = 6});
    root().insert(swipe);
    Node* leader = findIn(*swipe, "leader");
    ASSERT_TRUE(leader);
    EXPECT_DOUBLE_EQ(leader->x, -100);
    EXPECT_DOUBLE_EQ(leader->alpha, 0);
    NodeRef ref = swipe;
    // The raw leader pointer stays usable because the tree still holds the swipe. It must not be
    // read once the swipe has removed itself.
    swipe.reset();
    wait(400);
    EXPECT_NEAR(leader->x, 0, 1e-6);
    // With the default options the leader arrives at 400 ms and the swipe is still there at 1600
    // ms. At 1800 ms it is partly faded, and by 2001 ms it has gone together with its tweens.
    wait(1200);  // 2 × anitime
    ASSERT_FALSE(ref.expired());
    wait(200);
    EXPECT_LT(ref.lock()->alpha, 1);
    wait(201);
    EXPECT_TRUE(ref.expired());
    EXPECT_EQ(game().stage().scheduler().activeTweenCount(), 0u);
}

class PurchasePopupTest : public test::ToolkitTest {};

TEST_F(PurchasePopupTest, ShowsTheItemAndAmountAboveEverything) {
    NodeRef ref = showPurchasePopup(game(), "bomb", 3);
    auto p = ref.lock();
    ASSERT_TRUE(p);
    // The last child of the root is drawn on top of its siblings.
    EXPECT_EQ(root().children().back(), p);
    EXPECT_DOUBLE_EQ(p->x, 160);
    EXPECT_DOUBLE_EQ(p->y, 284 - 40);
    Node* item = findIn(*p, "item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->imagePath, "images/purchased_bomb.png");
    // The item moves 30 points left to make room for the amount beside it; without an amount it
    // stays at 0.
    EXPECT_DOUBLE_EQ(item->x, -30);
    EXPECT_DOUBLE_EQ(item->y, -20);
    EXPECT_NEAR(item->width(), 80, 1e-9);
    auto* amount = dynamic_cast<TextNode*>(findIn(*p, "amount"));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), "3");
    EXPECT_DOUBLE_EQ(amount->x, 14);
    EXPECT_TRUE(findIn(*p, "times"));
    auto* caption = dynamic_cast<TextNode*>(findIn(*p, "caption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "NEW BOMBS");
    EXPECT_LE(caption->width(), 110.0001);
}

TEST_F(PurchasePopupTest, WithoutAnAmountTheItemStaysCentredAndAMissingTypeIsAReveal) {
    // An amount of 0 counts as none, so no number is built and the item is not shifted.
    auto p = showPurchasePopup(game(), "", 0).lock();
    ASSERT_TRUE(p);
    Node* item = findIn(*p, "item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->imagePath, "images/purchased_reveal.png");
    EXPECT_DOUBLE_EQ(item->x, 0);
    EXPECT_FALSE(findIn(*p, "amount"));
    EXPECT_EQ(dynamic_cast<TextNode*>(findIn(*p, "caption"))->text(), "NEW REVEALS");
}

TEST_F(PurchasePopupTest, EachPopupFadesInAndGoesOnItsOwnSchedule) {
    NodeRef a = showPurchasePopup(game(), "coins", 10);
    wait(1000);
    NodeRef b = showPurchasePopup(game(), "reveal", 1);
    EXPECT_FALSE(a.expired()) << "popups overlap, none replaces another";
    EXPECT_DOUBLE_EQ(b.lock()->alpha, 0);
    wait(600);
    EXPECT_NEAR(b.lock()->alpha, 1, 1e-6);
    wait(1001);  // a: 2000 + 600 ms after it was made
    EXPECT_TRUE(a.expired());
    EXPECT_FALSE(b.expired());
    // At this point b is 1601 ms old; this wait brings it to 2601 ms, just past the same lifetime
    // of 2600 ms that a had.
    wait(1000);
    EXPECT_TRUE(b.expired());
}

}  // namespace
}  // namespace kb
