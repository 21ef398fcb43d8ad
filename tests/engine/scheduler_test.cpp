/*
 * Moves a Scheduler's clock by hand with advanceTo and checks when timers, tweens and the
 * TransitionManager on top of them act. One advanceTo call stands for one frame: timers due by
 * then run in it, and a timer added by a callback waits for a later call. No real clock is
 * involved, so times and values can be compared exactly or nearly so.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/scheduler.h"

namespace kb {
namespace {

TEST(Timers, FireExactlyAtTheirTimeNotBefore) {
    Scheduler s;
    int fired = 0;
    s.after(1000, [&] { ++fired; });
    s.advanceTo(999);
    EXPECT_EQ(fired, 0);
    s.advanceTo(1000);
    EXPECT_EQ(fired, 1);
    s.advanceTo(5000);
    EXPECT_EQ(fired, 1);
}

TEST(Timers, NextWorkIsTheEarliestTimerOrTweenStartAndNowWhileATweenRuns) {
    Scheduler s;
    auto node = std::make_shared<Node>(Node::Kind::Rect);
    EXPECT_TRUE(std::isinf(s.nextWorkAt())) << "nothing scheduled";
    // An iteration count of 0 sets no limit, which is why a run at 1400 is still expected after
    // the one at 700.
    s.every(700, 0, [] {});
    s.after(400, [] {});
    EXPECT_DOUBLE_EQ(s.nextWorkAt(), 400);
    s.to(node, TweenParams{100, 300, Easing::Linear, TweenProps{.x = 10}, {}});
    EXPECT_DOUBLE_EQ(s.nextWorkAt(), 300) << "a delayed tween starts before the timers";
    // The tween lasts 100 after a delay of 300, so it runs from 300 to 400. Time 350 is inside it,
    // and 420 is past both its end and the timer at 400.
    s.advanceTo(350);
    EXPECT_DOUBLE_EQ(s.nextWorkAt(), 350) << "a running tween needs every frame";
    s.advanceTo(420);
    EXPECT_DOUBLE_EQ(s.nextWorkAt(), 700) << "the tween and the one-shot timer are done";
    s.advanceTo(700);
    EXPECT_DOUBLE_EQ(s.nextWorkAt(), 1400) << "a repeating timer's next period";
}

TEST(Timers, DueInTheSameFrameRunInSchedulingOrder) {
    Scheduler s;
    std::vector<std::string> order;
    // The later-scheduled one is due earlier, but both fall into one frame.
    s.after(1000, [&] { order.push_back("logout"); });
    s.after(990, [&] { order.push_back("login"); });
    s.after(1000, [&] { order.push_back("third"); });
    // Sorting by due time would put login first; within one frame the order of scheduling wins.
    s.advanceTo(1000);
    EXPECT_EQ(order, (std::vector<std::string>{"logout", "login", "third"}));
}

TEST(Timers, ATimerScheduledByACallbackWaitsForALaterFrame) {
    Scheduler s;
    int inner = 0;
    // The inner timer is due at 10 already. If it ran in the same frame, a callback that
    // reschedules itself with no delay could keep that frame from ending.
    s.after(10, [&] { s.after(0, [&] { ++inner; }); });
    s.advanceTo(10);
    EXPECT_EQ(inner, 0);
    s.advanceTo(26);
    EXPECT_EQ(inner, 1);
}

TEST(Timers, CancelledByAnEarlierCallbackInTheSameFrameNeverRuns) {
    Scheduler s;
    int second = 0;
    TimerId b = 0;
    // Captured by reference, because the id to cancel is not known until the second timer is made
    // on the next line.
    s.after(100, [&] { s.cancel(b); });
    b = s.after(100, [&] { ++second; });
    s.advanceTo(100);
    EXPECT_EQ(second, 0);
}

TEST(Timers, RepeatingTimerRunsItsIterations) {
    Scheduler s;
    int n = 0;
    s.every(100, 3, [&] { ++n; });
    // The timer runs at 100, 200 and 300 and is then dropped, though the clock goes on to 1000.
    for (int t = 0; t <= 1000; t += 50) s.advanceTo(t);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(s.pendingTimerCount(), 0u);
}

TEST(Timers, OwnedTimerNeverFiresAfterItsNodeIsRemoved) {
    Scheduler s;
    auto parent = newGroup();
    auto child = newGroup(parent.get());
    int fired = 0;
    s.after(
        100, [&] { ++fired; }, child);
    child->removeSelf();
    s.advanceTo(200);
    EXPECT_EQ(fired, 0);
    // Also when the node is gone altogether.
    auto other = newGroup(parent.get());
    s.after(
        100, [&] { ++fired; }, other);
    other->removeSelf();
    // Drops the test's own handle too, so the timer has to cope with an owner that may no longer
    // exist.
    other.reset();
    s.advanceTo(400);
    EXPECT_EQ(fired, 0);
}

TEST(Tweens, ReachTheirTargetsAndCallOnCompleteOnce) {
    Scheduler s;
    auto root = newGroup();
    auto n = newRect(root.get(), 0, 0, 10, 10);
    int done = 0;
    TweenParams p;
    p.time = 500;
    p.delay = 100;
    p.to.x = 100.0;
    p.to.alpha = 0.0;
    p.onComplete = [&] { ++done; };
    s.to(n, p);
    s.advanceTo(100);
    EXPECT_DOUBLE_EQ(n->x, 0);
    // 250 of the 500 have passed since the delay ended, so both values are half way.
    s.advanceTo(350);
    EXPECT_NEAR(n->x, 50, 1e-9);
    EXPECT_NEAR(n->alpha, 0.5, 1e-9);
    s.advanceTo(600);
    EXPECT_DOUBLE_EQ(n->x, 100);
    EXPECT_DOUBLE_EQ(n->alpha, 0);
    s.advanceTo(900);
    EXPECT_EQ(done, 1);
}

TEST(Tweens, ARemovedNodesTweenStopsWithoutCompleting) {
    Scheduler s;
    auto root = newGroup();
    auto n = newRect(root.get(), 0, 0, 10, 10);
    int done = 0;
    TweenParams p;
    p.time = 500;
    p.to.x = 100.0;
    p.onComplete = [&] { ++done; };
    s.to(n, p);
    s.advanceTo(100);
    double at = n->x;
    n->removeSelf();
    s.advanceTo(1000);
    EXPECT_DOUBLE_EQ(n->x, at);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(s.activeTweenCount(), 0u);
}

TEST(Tweens, SizeTargetsScaleTheObject) {
    Scheduler s;
    auto n = newRect(nullptr, 0, 0, 50, 20);
    TweenParams p;
    p.time = 100;
    p.to.width = 100.0;
    s.to(n, p);
    s.advanceTo(100);
    // The target width is reached by scaling, 100 / 50 = 2, while the content size stays at 50.
    EXPECT_DOUBLE_EQ(n->xScale, 2.0);
    EXPECT_DOUBLE_EQ(n->contentWidth, 50);
}

TEST(TransitionManager, CancelAllStopsTimersTweensAndCycles) {
    Scheduler s;
    TransitionManager tm(s);
    auto root = newGroup();
    auto n = newRect(root.get(), 0, 0, 10, 10);
    int ticks = 0;
    tm.repeat(100, 0, [&] { ++ticks; });
    TweenParams p;
    p.time = 200;
    p.to.alpha = 0.0;
    tm.cycle(n, p);
    // The repeat ticks at 100 and 200. The fade reaches 0 at 200 and by 250 has come back for 50
    // of its 200, which gives 0.25.
    for (int t = 0; t <= 250; t += 10) s.advanceTo(t);
    EXPECT_EQ(ticks, 2);
    EXPECT_NEAR(n->alpha, 0.25, 1e-9);  // on its way back up
    tm.cancelAll();
    double frozen = n->alpha;
    // Cancelling leaves alpha where it was: it neither goes on nor jumps to its target.
    s.advanceTo(2000);
    EXPECT_EQ(ticks, 2);
    EXPECT_DOUBLE_EQ(n->alpha, frozen);
    EXPECT_EQ(tm.activeCount(), 0u);
}

// Each leg lasts the full time of 100, and the way back ends at the value x had when the cycle
// began.
TEST(TransitionManager, CycleGoesBackAndForth) {
    Scheduler s;
    TransitionManager tm(s);
    auto n = newRect(nullptr, 0, 0, 10, 10);
    TweenParams p;
    p.time = 100;
    p.to.x = 10.0;
    tm.cycle(n, p);
    s.advanceTo(100);
    EXPECT_DOUBLE_EQ(n->x, 10);
    s.advanceTo(101);  // the return leg starts on the next frame
    s.advanceTo(201);
    EXPECT_NEAR(n->x, 0, 1e-9);
}

}  // namespace
}  // namespace kb
