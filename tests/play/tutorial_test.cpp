#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/key_focus.h"
#include "helpers/play_fixture.h"
#include "play/tutorial.h"

namespace kb::test {
namespace {

class TutorialTest : public PlayFixture {
  protected:
    TutorialTest() : PlayFixture(HeadlessOptions{.releaseBuild = true}) {}

    Tutorial* tutorial() { return static_cast<Tutorial*>(screen().tutorial.lock().get()); }
    std::vector<Node*> arrows() {
        std::vector<Node*> out;
        Node* slide = tutorial()->current.lock().get();
        for (auto& c : slide->children())
            if (c->name == "tutorialarrow") out.push_back(c.get());
        return out;
    }
    void pressOverlay() { headless().tap(160, 300); }
};

TEST_F(TutorialTest, FirstScreenOfAReleaseBuildWalksThroughFiveSlides) {
    show("apple");
    ASSERT_TRUE(tutorial());
    EXPECT_EQ(tutorial()->slide, 1);
    // The plate leaves the top 50 points undimmed and catches every touch below.
    const Rect plate = tutorial()->plate.lock()->contentBounds();
    EXPECT_NEAR(plate.y, 50, 1e-6);
    type("a");
    EXPECT_EQ(rowText(), "_____");
    EXPECT_EQ(tutorial()->slide, 2);  // that tap went to the overlay

    struct Expect {
        int slide;
        size_t arrows;
        double x, y, rotation;
    };
    const std::vector<Expect> slides = {
        {2, 1, 160, 480, 90}, {3, 3, 160, 410, 90}, {4, 1, 60, 210, 135}, {5, 1, 260, 210, 45}};
    for (const Expect& e : slides) {
        headless().wait(900);  // past the pop
        ASSERT_EQ(tutorial()->slide, e.slide);
        auto a = arrows();
        ASSERT_EQ(a.size(), e.arrows) << "slide " << e.slide;
        const Rect b = a[0]->contentBounds();
        EXPECT_NEAR(b.x + b.w / 2, e.x, 0.5) << "slide " << e.slide;
        EXPECT_NEAR(b.y + b.h / 2, e.y, 0.5) << "slide " << e.slide;
        EXPECT_NEAR(a[0]->rotation, e.rotation, 1e-9) << "slide " << e.slide;
        if (e.slide < 5) pressOverlay();
    }
    EXPECT_EQ(countSound("pop_effect"), 4u);

    // The last press fades the overlay out and removes it; further presses reach the game.
    pressOverlay();
    EXPECT_FALSE(tutorial()->reacting);
    headless().wait(399);
    EXPECT_TRUE(screen().tutorial.lock());
    headless().wait(20);
    EXPECT_FALSE(screen().tutorial.lock());
    type("a");
    EXPECT_EQ(rowText(), "a____");
    EXPECT_EQ(countSound("pop_effect"), 5u);
}

// A player on the keyboard finds the focus on the tutorial when it appears, and Enter walks
// it through its slides as taps would; then the keys are the puzzle's again.
TEST_F(TutorialTest, TheKeyboardFocusTakesTheTutorialAndEnterWalksItThrough) {
    KeyFocus& focus = game().stage().keyFocus();
    ASSERT_TRUE(focus.move(FocusMove::next));  // the ring shows, on the menu under the puzzle
    show("apple");
    headless().wait(20);
    ASSERT_TRUE(tutorial());
    EXPECT_EQ(focus.focused(), tutorial()->plate.lock().get());
    auto key = [this](const std::string& k) {
        const bool used = game().stage().key(KeyEvent{k, ""});
        headless().wait(0);
        return used;
    };
    for (int slide = 1; slide <= 5; ++slide) {
        ASSERT_EQ(tutorial()->slide, slide);
        EXPECT_TRUE(key(slide % 2 ? "return" : "space")) << "slide " << slide;
        headless().wait(900);
    }
    EXPECT_FALSE(screen().tutorial.lock());
    EXPECT_TRUE(game().stage().key(KeyEvent{"", "a"}));
    EXPECT_EQ(rowText(), "a____");
}

TEST_F(TutorialTest, FirstSlideTextHangsBelowItsArrow) {
    show("apple");
    headless().wait(900);
    Node* slide = tutorial()->current.lock().get();
    Node* text = nullptr;
    for (auto& c : slide->children())
        if (c->name == "tutorialtext") text = c.get();
    ASSERT_TRUE(text);
    const Rect b = text->contentBounds();
    EXPECT_NEAR(b.y, 380, 1.0);  // top centre at (cx, 380)
    EXPECT_NEAR(b.x + b.w / 2, 160, 1.0);
    EXPECT_LE(b.w, 260 * 1.2 + 1);
}

// Slide 1 hangs its text from its top centre, the others stand theirs on their bottom centre;
// the black copy two points lower counts as part of the text.
TEST_F(TutorialTest, EverySlidesTextSitsOnItsAnchorPoint) {
    show("apple");
    struct Anchor {
        int slide;
        bool top;
        double y;
    };
    const double cy = game().device.cy;
    for (const Anchor a : {Anchor{1, true, 380}, Anchor{2, false, 460}, Anchor{3, false, 390},
                           Anchor{4, false, cy - 80}, Anchor{5, false, cy - 80}}) {
        SCOPED_TRACE(a.slide);
        headless().wait(900);  // past the pop
        ASSERT_EQ(tutorial()->slide, a.slide);
        Node* text = nullptr;
        for (auto& c : tutorial()->current.lock()->children())
            if (c->name == "tutorialtext") text = c.get();
        ASSERT_TRUE(text);
        const Rect b = text->contentBounds();
        EXPECT_NEAR(a.top ? b.y : b.y + b.h, a.y, 0.05);
        EXPECT_NEAR(b.x + b.w / 2, 160, 0.05);
        if (a.slide < 5) pressOverlay();
    }
}

TEST_F(TutorialTest, ShownOnlyOnce) {
    show("apple");
    ASSERT_TRUE(tutorial());
    screen_->removeSelf();
    show("pear", 2);
    EXPECT_FALSE(screen().tutorial.lock());
}

}  // namespace
}  // namespace kb::test
