#include "engine/key_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime.h"
#include "engine/scroll_view.h"
#include "helpers/headless_stage.h"

namespace kb {
namespace {

class KeyFocusTest : public test::HeadlessStageTest {
  protected:
    KeyFocus& focus() { return stage().keyFocus(); }
    void wait(double ms) { stage().scheduler().advanceTo(stage().now() + ms); }
    // A control that records its touch phases by name.
    NodePtr control(Node* parent, double x, double y, const std::string& name, double w = 40,
                    double h = 30) {
        auto n = newRect(parent, x, y, w, h);
        n->name = name;
        n->isFocusable = true;
        n->setTouchListener([this, name](const TouchEvent& e) {
            static const char* phases[] = {"began", "moved", "ended", "cancelled"};
            log.push_back(name + ":" + phases[static_cast<int>(e.phase)]);
            return true;
        });
        return n;
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (Node* n : focus().controls()) out.push_back(n->name);
        return out;
    }
    std::string focused() {
        Node* n = focus().focused();
        return n ? n->name : "";
    }
    std::unique_ptr<Runtime> rt;
    std::vector<std::string> log;
};

// Rows from the top, each from the left, however the controls were built; a control a little
// higher or lower than its neighbours still shares their row.
TEST_F(KeyFocusTest, ReadingOrderIsRowsFromTheTopEachFromTheLeft) {
    Node& root = stage().root();
    control(&root, 250, 300, "bottom");
    control(&root, 200, 100, "top-right");
    control(&root, 40, 104, "top-left");
    control(&root, 120, 96, "top-middle");
    control(&root, 60, 200, "middle");
    EXPECT_EQ(order(), (std::vector<std::string>{"top-left", "top-middle", "top-right", "middle",
                                                 "bottom"}));
}

// The keyboard reaches only what a finger could: nothing hidden, faded out, under a plate
// that takes touches, or removed.
TEST_F(KeyFocusTest, HiddenCoveredAndRemovedControlsAreNotReachable) {
    Node& root = stage().root();
    control(&root, 60, 60, "shown");
    control(&root, 160, 60, "hidden")->isVisible = false;
    NodePtr faded = newGroup(&root);
    faded->alpha = 0;
    control(faded.get(), 60, 160, "in-faded-group");
    control(&root, 160, 160, "removed")->removeSelf();
    control(&root, 60, 400, "under-panel");
    NodePtr panel = newRect(&root, 160, 400, 320, 200);
    panel->setTouchListener([](const TouchEvent&) { return true; });
    control(&root, 160, 400, "on-panel");
    EXPECT_EQ(order(), (std::vector<std::string>{"shown", "on-panel"}));
}

// Tab goes round, Shift-Tab back; the first move only shows the ring on the first control;
// the arrows go to the nearest control their way, by row and column, and stop at the edge.
TEST_F(KeyFocusTest, TabGoesRoundAndArrowsFollowRowsAndColumns) {
    Node& root = stage().root();
    // Two rows of three keys, the second shifted a little to the right.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            control(&root, 60 + c * 50 + r * 15, 300 + r * 40,
                    std::string(1, static_cast<char>('a' + r * 3 + c)));
    EXPECT_FALSE(focus().ringShown());
    ASSERT_TRUE(focus().move(FocusMove::next));
    EXPECT_EQ(focused(), "a");
    EXPECT_TRUE(focus().ringShown());
    struct Step {
        FocusMove move;
        bool moves;
        const char* then;
    };
    const Step steps[] = {
        {FocusMove::next, true, "b"},     {FocusMove::previous, true, "a"},
        {FocusMove::previous, true, "f"}, {FocusMove::next, true, "a"},
        {FocusMove::left, false, "a"},    {FocusMove::right, true, "b"},
        {FocusMove::down, true, "e"},     {FocusMove::right, true, "f"},
        {FocusMove::right, false, "f"},   {FocusMove::down, false, "f"},
        {FocusMove::up, true, "c"},       {FocusMove::up, false, "c"},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(focus().move(s.move), s.moves) << "step " << i;
        EXPECT_EQ(focused(), s.then) << "step " << i;
        ++i;
    }
}

// Enter runs the control's own touch path: began, then ended, over the control. A touch of
// the player's hides the ring; the next key shows it again where the focus was.
TEST_F(KeyFocusTest, PressIsBeganThenEndedAndATouchHidesTheRing) {
    Node& root = stage().root();
    control(&root, 60, 60, "one");
    control(&root, 160, 60, "two");
    EXPECT_FALSE(focus().press());  // no ring yet
    focus().move(FocusMove::next);
    focus().move(FocusMove::next);
    ASSERT_TRUE(focus().press());
    EXPECT_EQ(log, (std::vector<std::string>{"two:began", "two:ended"}));
    wait(20);
    EXPECT_TRUE(focus().ringShown()) << "the key's own press is no touch";
    stage().touch(TouchPhase::Began, 0, 60, 60);
    stage().touch(TouchPhase::Ended, 0, 60, 60);
    wait(20);
    EXPECT_FALSE(focus().ringShown());
    EXPECT_FALSE(focus().press());
    ASSERT_TRUE(focus().move(FocusMove::next));
    EXPECT_EQ(focused(), "two");
}

// The ring follows its control; when the control goes, the focus returns to the one focused
// before it (a panel closing), and an alert-like panel that appears takes the focus on its
// safe choice.
TEST_F(KeyFocusTest, FocusStartsOnTheSafeChoiceAndReturnsWhenThePanelCloses) {
    Node& root = stage().root();
    control(&root, 60, 60, "menu-a");
    control(&root, 60, 160, "menu-b");
    focus().move(FocusMove::next);
    focus().move(FocusMove::next);
    ASSERT_EQ(focused(), "menu-b");

    NodePtr panel = newGroup(&root);
    NodePtr dim = newRect(panel.get(), 160, 284, 320, 568);
    dim->setTouchListener([](const TouchEvent&) { return true; });
    control(panel.get(), 100, 300, "start-over");
    control(panel.get(), 200, 300, "cancel")->isSafeChoice = true;
    wait(20);
    EXPECT_EQ(focused(), "cancel");
    Node* ring = nullptr;
    for (auto& c : root.children())
        if (c->name == "focusring") ring = c.get();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(root.children().back().get(), ring) << "the ring is drawn above the panel";
    EXPECT_NEAR(ring->x, 200, 0.01);
    EXPECT_NEAR(ring->y, 300, 0.01);
    focus().move(FocusMove::previous);
    EXPECT_EQ(focused(), "start-over");
    EXPECT_EQ(order(), (std::vector<std::string>{"start-over", "cancel"}));

    panel->removeSelf();
    wait(20);
    EXPECT_EQ(focused(), "menu-b");
}

// A list follows the focus: a control scrolled out of its list is reachable, and focusing it
// scrolls it into the list's window.
TEST_F(KeyFocusTest, AScrollingListFollowsTheFocus) {
    ScrollViewOptions so;
    so.top = 100, so.height = 200;
    auto list = newScrollView(stage(), &stage().root(), so);
    for (int i = 0; i < 8; ++i) {
        auto row = control(nullptr, 160, 25 + i * 60, "row" + std::to_string(i), 300, 50);
        list->insertContent(row);
    }
    EXPECT_EQ(order().size(), 8u);
    for (int i = 0; i < 7; ++i) focus().move(FocusMove::down);
    ASSERT_EQ(focused(), "row6");
    const Rect b = focus().focused()->contentBounds();
    EXPECT_GE(b.y, 100 - 0.01);
    EXPECT_LE(b.y + b.h, 300 + 0.01);
    ASSERT_TRUE(focus().press());
    EXPECT_EQ(log, (std::vector<std::string>{"row6:began", "row6:ended"}));
}

}  // namespace
}  // namespace kb
