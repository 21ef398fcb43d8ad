#include "engine/scroll_view.h"

#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "toolkit/buttons.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

// A 200-point-high view at y = 100 holding 1000 points of content, with a tap counter on a row
// near the top.
class ScrollViewTest : public test::ToolkitTest {
  protected:
    ScrollViewTest() {
        view = newScrollView(stage(), &root(),
                             ScrollViewOptions{.left = 0, .top = 100, .width = 320, .height = 200});
        NodePtr tall = newRect(nullptr, 160, 500, 320, 1000);
        tall->alpha = 0.1;
        view->insertContent(tall);
        row = newRect(nullptr, 160, 50, 200, 40);
        row->setTouchListener([this](const TouchEvent& e) {
            if (e.phase == TouchPhase::Ended) ++rowTaps;
            return true;
        });
        view->insertContent(row);
        view->onScroll = [this](const ScrollEvent& e) { phases.push_back(e.phase); };
    }
    // A finger drag in steps of one frame each.
    void drag(double x, double y0, double y1, int steps) {
        press(x, y0);
        for (int i = 1; i <= steps; ++i) {
            wait(1000.0 / 60.0);
            move(x, y0 + (y1 - y0) * i / steps);
        }
    }
    std::shared_ptr<ScrollView> view;
    NodePtr row;
    int rowTaps = 0;
    std::vector<ScrollPhase> phases;
};

TEST_F(ScrollViewTest, SmallMovesDoNotScrollAndADragMovesTheContentWithTheFinger) {
    press(160, 250);
    move(160, 240);  // under the 16-point threshold
    EXPECT_DOUBLE_EQ(view->contentY(), 0);
    move(160, 230);  // 20 points: the drag starts; the grabbed point stays under the finger
    EXPECT_DOUBLE_EQ(view->contentY(), -20);
    move(160, 130);
    EXPECT_DOUBLE_EQ(view->contentY(), -120);
    move(170, 180);  // sideways motion never scrolls
    EXPECT_DOUBLE_EQ(view->content().x, 0);
    EXPECT_DOUBLE_EQ(view->contentY(), -70);
    release(170, 180);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), ScrollPhase::Began);
}

TEST_F(ScrollViewTest, ReleasedContentCoastsSlowsAndStopsInsideItsLimits) {
    drag(160, 280, 180, 5);  // fast upward flick
    const double atRelease = view->contentY();
    release(160, 180);
    EXPECT_TRUE(view->isMoving());
    wait(100);
    EXPECT_LT(view->contentY(), atRelease) << "keeps going after the finger lifts";
    wait(5000);
    EXPECT_FALSE(view->isMoving());
    EXPECT_GE(view->contentY(), view->minContentY());
    EXPECT_LE(view->contentY(), 0);
    EXPECT_DOUBLE_EQ(view->minContentY(), 200 - 1000);
    EXPECT_EQ(phases.back(), ScrollPhase::Stopped);
}

TEST_F(ScrollViewTest, PullingPastAnEndSpringsBack) {
    drag(160, 120, 280, 10);  // pull down at the top
    EXPECT_GT(view->contentY(), 0);
    EXPECT_LT(view->contentY(), 160 - 16) << "resists past the end";
    release(160, 280);
    wait(400);
    EXPECT_DOUBLE_EQ(view->contentY(), 0);
}

TEST_F(ScrollViewTest, ContentOutsideTheClipNeitherShowsNorTakesTouches) {
    EXPECT_TRUE(view->clip.has_value());
    const Rect b = view->contentBounds();
    EXPECT_DOUBLE_EQ(b.y, 100);
    EXPECT_DOUBLE_EQ(b.h, 200);
    // The row sits at 130..170 on screen; move it out of the window and tap where it was drawn
    // through the clip's edge.
    view->scrollToY(-100);
    EXPECT_DOUBLE_EQ(row->contentBounds().y, 100 - 100 + 30);
    tap(160, 50);  // above the view: the row is there in content space, but clipped
    EXPECT_EQ(rowTaps, 0);
    view->scrollToY(0);
    tap(160, 150);
    EXPECT_EQ(rowTaps, 1);
}

TEST_F(ScrollViewTest, AControlHandsItsTouchToTheViewAndThenDoesNotFire) {
    int fired = 0;
    auto btn = createNiceBtn(
        game(), NiceBtnOptions{.txt = "Invite", .h = 60, .func = [&fired] { ++fired; }});
    btn->x = 160, btn->y = 120;
    view->insertContent(btn);
    press(160, 220);  // on the button (view top 100 + 120)
    move(160, 210);
    EXPECT_EQ(stage().focusOf(0), btn.get());  // still the button's
    move(160, 200);                            // 20 points: handed over
    EXPECT_EQ(stage().focusOf(0), view.get());
    move(160, 150);
    EXPECT_DOUBLE_EQ(view->contentY(), -70);
    release(160, 150);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(rowTaps, 0);
}

TEST_F(ScrollViewTest, AHandOverFromAControlThatHeldTheFocusCancelsIt) {
    std::vector<TouchPhase> seen;
    row->setTouchListener([&](const TouchEvent& e) {
        seen.push_back(e.phase);
        if (e.phase == TouchPhase::Began) stage().setFocus(row.get(), e.id);
        if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 16)
            stage().setFocus(view.get(), e.id);
        return true;
    });
    press(160, 150);
    move(160, 130);
    move(160, 100);
    release(160, 100);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back(), TouchPhase::Cancelled);
    EXPECT_DOUBLE_EQ(view->contentY(), -50);
}

TEST_F(ScrollViewTest, RemovingTheViewStopsItsMotion) {
    drag(160, 280, 150, 4);
    release(160, 150);
    ASSERT_TRUE(view->isMoving());
    const double y = view->contentY();
    view->removeSelf();
    wait(500);
    EXPECT_DOUBLE_EQ(view->contentY(), y);
    EXPECT_EQ(game().stage().scheduler().pendingTimerCount(), 0u);
}

TEST_F(ScrollViewTest, ScrollHeightExtendsShortContentAndScrollToClamps) {
    auto small = newScrollView(stage(), &root(), ScrollViewOptions{.height = 300});
    small->insertContent(newRect(nullptr, 160, 50, 100, 100));
    EXPECT_DOUBLE_EQ(small->minContentY(), 0);  // fits: nothing to scroll
    small->setScrollHeight(500);
    EXPECT_DOUBLE_EQ(small->minContentY(), -200);
    small->scrollToY(-1000);
    EXPECT_DOUBLE_EQ(small->contentY(), -200);
    small->scrollToY(50, 300);
    wait(301);
    EXPECT_DOUBLE_EQ(small->contentY(), 0);
}

}  // namespace
}  // namespace kb
