#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime.h"

namespace kb {
namespace {

class TouchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RuntimeConfig rc;
        rc.headless = true;
        rc.assetDir = KELLABY_ASSETS_DIR;
        rt = Runtime::create(rc);
        ASSERT_TRUE(rt);
    }
    Stage& stage() { return rt->stage(); }
    // A touch-recording rectangle.
    NodePtr plate(Node* parent, double x, double y, double w, double h, const std::string& name,
                  bool consume = true) {
        auto n = newRect(parent, x, y, w, h);
        n->name = name;
        n->setTouchListener([this, name, consume](const TouchEvent& e) {
            log.push_back(name + ":" + std::to_string(static_cast<int>(e.phase)));
            return consume;
        });
        return n;
    }
    std::unique_ptr<Runtime> rt;
    std::vector<std::string> log;
};

TEST_F(TouchTest, TopmostConsumingObjectGetsTheTouch) {
    plate(&stage().root(), 100, 100, 100, 100, "below");
    plate(&stage().root(), 100, 100, 50, 50, "above");
    stage().touch(TouchPhase::Began, 0, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"above:0"}));
    log.clear();
    stage().touch(TouchPhase::Began, 1, 140, 140);  // outside "above"
    EXPECT_EQ(log, (std::vector<std::string>{"below:0"}));
}

TEST_F(TouchTest, UnconsumedTouchFallsThroughToTheObjectBelow) {
    plate(&stage().root(), 100, 100, 100, 100, "below");
    plate(&stage().root(), 100, 100, 100, 100, "above", false);
    stage().touch(TouchPhase::Began, 0, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"above:0", "below:0"}));
}

TEST_F(TouchTest, HitTestingFollowsRotationAndScale) {
    auto g = newGroup(&stage().root());
    g->x = 160, g->y = 284, g->rotation = 45, g->xScale = 2, g->yScale = 2;
    plate(g.get(), 0, 0, 20, 20, "diamond");  // 40 x 40 on screen, turned 45°
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {
        {160, 284, true},             // centre
        {160, 284 - 27, true},        // near the top corner of the diamond
        {160 + 19, 284 - 19, false},  // the unrotated square's corner: outside the diamond
        {160 + 27, 284, true},
        {160 + 30, 284, false},
    };
    for (auto& c : cases) {
        log.clear();
        stage().touch(TouchPhase::Began, 0, c.x, c.y);
        stage().touch(TouchPhase::Cancelled, 0, c.x, c.y);
        EXPECT_EQ(!log.empty(), c.hit) << "at " << c.x << "," << c.y;
    }
}

TEST_F(TouchTest, InvisibleObjectsTakeTouchesOnlyWhenHitTestable) {
    auto n = plate(&stage().root(), 50, 50, 40, 40, "plate");
    n->alpha = 0;
    stage().touch(TouchPhase::Began, 0, 50, 50);
    EXPECT_TRUE(log.empty());
    n->isHitTestable = true;
    stage().touch(TouchPhase::Began, 1, 50, 50);
    EXPECT_EQ(log.size(), 1u);
    // A hidden group hides its children from touches too.
    auto g = newGroup(&stage().root());
    g->isVisible = false;
    plate(g.get(), 200, 200, 40, 40, "inhidden");
    log.clear();
    stage().touch(TouchPhase::Began, 2, 200, 200);
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, FocusHandOverCancelsTheOldHolderAndRoutesTheRest) {
    auto button = plate(&stage().root(), 100, 100, 50, 50, "button");
    auto scroller = plate(&stage().root(), 100, 300, 50, 50, "scroller");
    button->setTouchListener([&](const TouchEvent& e) {
        log.push_back("button:" + std::to_string(static_cast<int>(e.phase)));
        if (e.phase == TouchPhase::Began) stage().setFocus(button.get(), e.id);
        if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 16)
            stage().setFocus(scroller.get(), e.id);
        return true;
    });
    stage().touch(TouchPhase::Began, 0, 100, 100);
    stage().touch(TouchPhase::Moved, 0, 100, 110);
    stage().touch(TouchPhase::Moved, 0, 100, 130);  // hands over
    stage().touch(TouchPhase::Moved, 0, 100, 150);
    stage().touch(TouchPhase::Ended, 0, 100, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"button:0", "button:1", "button:1", "button:3",
                                             "scroller:1", "scroller:2"}));
    EXPECT_EQ(stage().focusOf(0), nullptr);
}

TEST_F(TouchTest, AListenerMayRemoveTheObjectsBelowIt) {
    auto below = plate(&stage().root(), 100, 100, 100, 100, "below");
    auto above = plate(&stage().root(), 100, 100, 100, 100, "above", false);
    above->setTouchListener([&](const TouchEvent&) {
        below->removeSelf();
        above->removeSelf();
        return false;
    });
    stage().touch(TouchPhase::Began, 0, 100, 100);
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, KeyListenersNewestFirstAndDieWithTheirOwner) {
    auto owner = newGroup(&stage().root());
    std::vector<std::string> got;
    stage().addKeyListener({}, [&](const KeyEvent& e) {
        got.push_back("old:" + e.key);
        return true;
    });
    stage().addKeyListener(owner, [&](const KeyEvent& e) {
        got.push_back("new:" + e.key);
        return true;
    });
    stage().key(KeyEvent{"a", ""});
    owner->removeSelf();
    stage().key(KeyEvent{"b", ""});
    EXPECT_EQ(got, (std::vector<std::string>{"new:a", "old:b"}));
}

}  // namespace
}  // namespace kb
