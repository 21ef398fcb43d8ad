#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "helpers/headless_stage.h"
#include "storage/log_capture.h"

namespace kb {
namespace {

// Timers and tweens asked for through the node they belong to, on a headless stage whose
// clock the test moves by hand.
class NodeTimers : public test::HeadlessStageTest {
  protected:
    // Moves the clock to `ms` in frames of 1/60 s, as the game does.
    void at(double ms) {
        Scheduler& s = stage().scheduler();
        while (s.now() + 1000.0 / 60 < ms) s.advanceTo(s.now() + 1000.0 / 60);
        s.advanceTo(ms);
    }
};

TEST_F(NodeTimers, RunAtTheirTimeAndNeverAfterTheirNodeIsRemoved) {
    auto n = newRect(&stage().root(), 0, 0, 10, 10);
    std::vector<std::string> ran;
    n->after(1000, [&] { ran.push_back("once"); });
    n->every(
        400, [&] { ran.push_back("tick"); }, 2);
    at(999);
    EXPECT_EQ(ran, (std::vector<std::string>{"tick", "tick"}));
    at(1000);
    EXPECT_EQ(ran.back(), "once");

    // Removed with its timer, tween and cycle all pending: none of them touches it again.
    ran.clear();
    n->after(100, [&] { ran.push_back("late"); });
    n->tween(
        TweenParams{100, 0, Easing::Linear, TweenProps{.x = 50.0}, [&] { ran.push_back("done"); }});
    n->cycle(TweenParams{100, 0, Easing::Linear, TweenProps{.alpha = 0.0}, {}});
    at(1050);
    n->removeSelf();
    const double x = n->x, alpha = n->alpha;
    at(2000);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(n->x, x);
    EXPECT_EQ(n->alpha, alpha);
    // A removed node schedules nothing at all.
    EXPECT_EQ(n->after(10, [&] { ran.push_back("never"); }), 0u);
    EXPECT_EQ(n->tween(TweenParams{}), 0u);
    at(3000);
    EXPECT_TRUE(ran.empty());
}

TEST_F(NodeTimers, ASubtreeBuiltApartStartsItsRequestsWhenItJoinsTheStage) {
    // A builder makes a group, animates a child and sets timers before anyone inserts it.
    auto group = newGroup();
    auto child = newRect(group.get(), 0, 0, 10, 10);
    std::vector<std::string> ran;
    child->tween(TweenParams{100, 0, Easing::Linear, TweenProps{.x = 100.0}, {}});
    const TimerId kept = group->after(50, [&] { ran.push_back("kept"); });
    const TimerId droppedEarly = group->after(50, [&] { ran.push_back("dropped early"); });
    const TimerId droppedLate = group->after(50, [&] { ran.push_back("dropped late"); });
    EXPECT_NE(kept, 0u);
    group->cancelTimer(droppedEarly);
    EXPECT_TRUE(group->isTimerPending(kept));
    EXPECT_FALSE(group->isTimerPending(droppedEarly));

    at(500);  // time passes while the group is still apart: nothing has started
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(child->x, 0);

    stage().root().insert(group);
    EXPECT_EQ(group->parkedCount() + child->parkedCount(), 0u);
    // The ids handed out before still reach the timers.
    EXPECT_TRUE(group->isTimerPending(kept));
    group->cancelTimer(droppedLate);
    at(549);
    EXPECT_TRUE(ran.empty());
    at(550);
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(group->isTimerPending(kept));
    at(600);
    EXPECT_DOUBLE_EQ(child->x, 100);
}

TEST_F(NodeTimers, CancelAllStopsViewTimersAndCyclesButNotTheNodesOwn) {
    auto n = newRect(&stage().root(), 0, 0, 10, 10);
    std::vector<std::string> ran;
    n->after(100, [&] { ran.push_back("node"); });
    n->after(
        100, [&] { ran.push_back("view"); }, Lifetime::view);
    n->cycle(TweenParams{100, 0, Easing::Linear, TweenProps{.alpha = 0.0}, {}});
    at(50);
    stage().transition().cancelAll();
    const double alpha = n->alpha;
    at(300);
    EXPECT_EQ(ran, (std::vector<std::string>{"node"}));
    EXPECT_EQ(n->alpha, alpha);
}

TEST_F(NodeTimers, InsertingARemovedNodeIsRefusedAndLogged) {
    kb::testing::LogCapture log;
    auto removed = newGroup(&stage().root());
    removed->name = "oldscreen";
    auto inner = newRect(removed.get(), 0, 0, 10, 10);
    removed->removeSelf();
    const size_t before = stage().root().numChildren();
    stage().root().insert(removed);
    stage().root().insert(inner);  // a node from inside a removed subtree, too
    EXPECT_EQ(stage().root().numChildren(), before);
    EXPECT_EQ(removed->parent(), nullptr);
    EXPECT_TRUE(log.contains("refused to insert a removed group \"oldscreen\""));
    EXPECT_FALSE(inner->isOnStage());
    // A live node still moves between parents.
    auto live = newRect(&stage().root(), 0, 0, 10, 10);
    auto holder = newGroup(&stage().root());
    holder->insert(live);
    EXPECT_EQ(live->parent(), holder.get());
}

}  // namespace
}  // namespace kb
