/*
 * Drives a stage without a window, feeding it synthetic touches and keys and checking which node
 * hears each one. The tests build small trees of rectangles whose listeners append to one shared
 * log, then compare that log with the exact sequence expected. Between them they pin down the
 * routing rules: who is offered a press, who owns the touch afterwards, and what happens when
 * focus moves or nodes vanish in the middle of a touch. Finger ids matter: a test that leaves a
 * finger down uses a new id for its next press.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime.h"
#include "helpers/headless_stage.h"

namespace kb {
namespace {

class TouchTest : public test::HeadlessStageTest {
  protected:
    // A touch-recording rectangle.
    NodePtr plate(Node* parent, double x, double y, double w, double h, const std::string& name,
                  bool consume = true) {
        // x and y are the centre: a plate at 100 with width 50 spans 75 to 125.
        auto n = newRect(parent, x, y, w, h);
        n->name = name;
        // name and consume are captured by value because the listener runs long after this call
        // has returned.
        n->setTouchListener([this, name, consume](const TouchEvent& e) {
            // The phase is logged as its enum number; the expectations rely on 0 for began, 1 for
            // moved, 2 for ended and 3 for cancelled. Logging comes before the return, so a plate
            // that declines a touch still leaves an entry.
            log.push_back(name + ":" + std::to_string(static_cast<int>(e.phase)));
            return consume;
        });
        return n;
    }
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
    // The later sibling lies on top and is asked first; since it returns false, the same press
    // goes on to the plate below.
    plate(&stage().root(), 100, 100, 100, 100, "above", false);
    stage().touch(TouchPhase::Began, 0, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"above:0", "below:0"}));
}

TEST_F(TouchTest, HitTestingFollowsRotationAndScale) {
    auto g = newGroup(&stage().root());
    // The 40-point square turned by 45° reaches 20 * √2, about 28.3, from its centre along each
    // axis. So 27 points out is a hit and 30 a miss, while (19, -19) misses because 19 + 19 = 38
    // exceeds 28.3.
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
        // Ends the touch so that the next case can press with id 0 again. Its own log entry does
        // no harm, as only an empty log counts as a miss.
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
    // This plate is itself visible and opaque, so only its parent's flag can keep the touch away.
    plate(g.get(), 200, 200, 40, 40, "inhidden");
    log.clear();
    stage().touch(TouchPhase::Began, 2, 200, 200);
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, FocusHandOverCancelsTheOldHolderAndRoutesTheRest) {
    auto button = plate(&stage().root(), 100, 100, 50, 50, "button");
    auto scroller = plate(&stage().root(), 100, 300, 50, 50, "scroller");
    // Replaces the listener that plate() installed, so this one has to do its own logging.
    button->setTouchListener([&](const TouchEvent& e) {
        log.push_back("button:" + std::to_string(static_cast<int>(e.phase)));
        if (e.phase == TouchPhase::Began) stage().setFocus(button.get(), e.id);
        // Measured from where the finger went down: the move to 110 is 10 points and stays with
        // the button, the move to 130 is 30 and hands over.
        if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 16)
            stage().setFocus(scroller.get(), e.id);
        return true;
    });
    stage().touch(TouchPhase::Began, 0, 100, 100);
    stage().touch(TouchPhase::Moved, 0, 100, 110);
    stage().touch(TouchPhase::Moved, 0, 100, 130);  // hands over
    stage().touch(TouchPhase::Moved, 0, 100, 150);
    stage().touch(TouchPhase::Ended, 0, 100, 150);
    // The move that hands over reaches the button as 1 and then 3; the scroller first hears the
    // next move, without a began. It also gets a real ended at y = 150, although it spans only 275
    // to 325: a focused node need not be under the finger.
    EXPECT_EQ(log, (std::vector<std::string>{"button:0", "button:1", "button:1", "button:3",
                                             "scroller:1", "scroller:2"}));
    EXPECT_EQ(stage().focusOf(0), nullptr);
}

TEST_F(TouchTest, TheObjectThatTookBeganGetsEveryLaterPhaseAndEndsOnlyOverItself) {
    // Two neighbours; the finger goes down on the left one and wanders.
    plate(&stage().root(), 100, 100, 40, 40, "left");
    // Spans 140 to 180 while the left plate spans 80 to 120, so x = 160 is over this one alone.
    plate(&stage().root(), 160, 100, 40, 40, "right");
    struct Case {
        const char* path;
        double liftX;
        std::vector<std::string> seen;
    } cases[] = {
        // Slid onto the neighbour and lifted there: the neighbour hears nothing and the owner
        // is told the touch is off, not that it was released on it.
        {"slide to the neighbour", 160, {"left:0", "left:1", "left:3"}},
        // Out and back again: a release over the owner still counts.
        {"out and back", 100, {"left:0", "left:1", "left:2"}},
    };
    for (const Case& c : cases) {
        log.clear();
        stage().touch(TouchPhase::Began, 0, 100, 100);
        stage().touch(TouchPhase::Moved, 0, 160, 100);
        stage().touch(TouchPhase::Ended, 0, c.liftX, 100);
        EXPECT_EQ(log, c.seen) << c.path;
    }
}

TEST_F(TouchTest, ATouchThatNothingTookReachesNoOneWhereverItGoes) {
    plate(&stage().root(), 160, 100, 40, 40, "button");
    plate(&stage().root(), 160, 300, 40, 40, "passive", false);
    for (const auto& [x, y] : {std::pair{20.0, 500.0}, std::pair{160.0, 300.0}}) {
        log.clear();
        stage().touch(TouchPhase::Began, 0, x, y);  // the background, or an object that lets it by
        stage().touch(TouchPhase::Moved, 0, 160, 100);
        stage().touch(TouchPhase::Ended, 0, 160, 100);
        std::vector<std::string> want;
        // Being offered the press leaves one entry; having declined it, the plate hears neither
        // the move nor the release.
        if (y == 300) want = {"passive:0"};
        EXPECT_EQ(log, want) << "began at " << x << "," << y;
    }
}

TEST_F(TouchTest, ARemovedOwnerGetsNoLaterPhaseAndNothingBelowInheritsIt) {
    plate(&stage().root(), 100, 100, 100, 100, "below");
    auto owner = plate(&stage().root(), 100, 100, 40, 40, "owner");
    stage().touch(TouchPhase::Began, 0, 100, 100);
    owner->removeSelf();
    // The node lives on while held here; its removal alone must keep phases away.
    stage().touch(TouchPhase::Moved, 0, 110, 100);
    stage().touch(TouchPhase::Ended, 0, 110, 100);
    // The plate below also covers (110, 100), so a stage that searched again for a target would
    // have logged it here.
    EXPECT_EQ(log, (std::vector<std::string>{"owner:0"}));
    // A listener that removes its own object on began ends its touch there too.
    auto selfRemover = newRect(&stage().root(), 300, 300, 20, 20);
    int calls = 0;
    selfRemover->setTouchListener([&](const TouchEvent& e) {
        ++calls;
        e.target->removeSelf();
        return true;
    });
    stage().touch(TouchPhase::Began, 1, 300, 300);
    stage().touch(TouchPhase::Ended, 1, 300, 300);
    EXPECT_EQ(calls, 1);
}

TEST_F(TouchTest, AControlThatMovesDownUnderThePressStillFiresAtItsTopEdge) {
    auto key = newRect(&stage().root(), 100, 100, 40, 40);  // y 80..120
    std::vector<TouchPhase> seen;
    key->setTouchListener([&](const TouchEvent& e) {
        seen.push_back(e.phase);
        // Pressed, the key spans 82 to 122, so the finger at 81 is now outside it. The release
        // must still arrive as ended, not cancelled.
        e.target->y = e.phase == TouchPhase::Began ? 102 : 100;
        return true;
    });
    stage().touch(TouchPhase::Began, 0, 100, 81);  // above the pressed key's top (82)
    stage().touch(TouchPhase::Ended, 0, 100, 81);
    EXPECT_EQ(seen, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
}

TEST_F(TouchTest, AListenerMayRemoveTheObjectsBelowIt) {
    auto below = plate(&stage().root(), 100, 100, 100, 100, "below");
    auto above = plate(&stage().root(), 100, 100, 100, 100, "above", false);
    // Runs first, removes both plates and then declines, so the search goes on towards a node that
    // has just left the tree. The lower plate still has its logging listener, and the empty log
    // proves it was skipped.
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
    // Registered without an owner, so it outlives the group's removal. It misses "a" only because
    // the newer listener consumes that key first.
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

// However a sibling arrives later (appended, at an index, brought to the front), an object
// that stays on top keeps its place, and with it every touch.
TEST_F(TouchTest, AnObjectThatStaysOnTopKeepsItsPlaceAndItsTouches) {
    Node& root = stage().root();
    NodePtr old = plate(&root, 100, 100, 200, 200, "old");
    auto modal = std::make_shared<Node>(Node::Kind::Rect);
    modal->name = "modal";
    modal->contentWidth = modal->contentHeight = 200;
    modal->x = modal->y = 100;
    modal->staysOnTop = true;
    modal->setTouchListener([this](const TouchEvent&) {
        log.push_back("modal");
        return true;
    });
    root.insert(modal);
    NodePtr appended = plate(&root, 100, 100, 200, 200, "appended");
    NodePtr indexed = plate(nullptr, 100, 100, 200, 200, "indexed");
    // An index far past the end still lands below the modal.
    root.insert(99, indexed);
    old->toFront();
    modal->toBack();
    ASSERT_EQ(root.numChildren(), 4u);
    EXPECT_EQ(root.children().back(), modal);
    // The order is now appended, indexed, old, modal: toFront() lifted the old plate only to just
    // under the modal, and toBack() left the modal where it was.
    EXPECT_EQ(root.child(2), old);
    stage().touch(TouchPhase::Began, 0, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"modal"}));
}

}  // namespace
}  // namespace kb
