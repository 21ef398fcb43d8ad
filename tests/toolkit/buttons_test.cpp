/*
 * Drives the buttons, the touch-pop helper and the shadow bar with simulated touches, then reads
 * positions, widths and counters back from the node tree. The fixture's press, move, release and
 * tap act on screen points, so a button has to be in root() and placed before it is touched. Parts
 * are looked up by name with findIn, which ties these tests to the names the builders give their
 * children. The TouchPop tests build their events by hand and need no game.
 */
#include "toolkit/buttons.h"

#include <gtest/gtest.h>

#include "toolkit/scaling.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

class NiceButtonTest : public test::ToolkitTest {
  protected:
    // A button at (160, 300) with a counting function, over a plate that records what reaches it.
    std::shared_ptr<NiceButton> make(NiceBtnOptions o) {
        // The plate goes into the root before the button and so lies under it. Its listener counts
        // every phase, not just the start of a touch, so a count of 0 shows that press and release
        // were both consumed above it.
        below_ = newRect(&root(), 160, 284, 320, 568);
        below_->alpha = 0;
        // Set explicitly so that the plate can take touches although its alpha is 0.
        below_->isHitTestable = true;
        below_->setTouchListener([this](const TouchEvent&) {
            ++belowTouches;
            return true;
        });
        o.func = [this] { ++fired; };
        auto b = createNiceBtn(game(), o);
        root().insert(b);
        b->x = 160, b->y = 300;
        return b;
    }
    static Node* front(NiceButton& b) { return findIn(b, "front"); }
    // The look is two things at once: the strip is shown and the front group stands 8 points to
    // the right. A false result therefore means that at least one of them is off, not that both
    // are.
    static bool pressedLook(NiceButton& b) {
        return findIn(b, "pressedStrip")->isVisible && front(b)->x == 8;
    }
    int soundsOf(const std::string& path) {
        int n = 0;
        // The comparison adds 0 or 1, so n ends as the number of plays of exactly this path.
        for (const auto& p : sounds().played()) n += p.path == path;
        return n;
    }
    NodePtr below_;
    int fired = 0;
    int belowTouches = 0;
};

TEST_F(NiceButtonTest, NoIconNoCaptionShowsOnlyBarShadowAndArrow) {
    // The word "nonenone" asks for no icon and no caption. The front group exists all the same,
    // but empty, so code that looks it up still finds a node.
    auto b = make(NiceBtnOptions{.type = "nonenone", .txt = "nonenone"});
    EXPECT_TRUE(findIn(*b, "bar"));
    EXPECT_TRUE(findIn(*b, "shadow"));
    EXPECT_TRUE(findIn(*b, "arrow"));
    EXPECT_FALSE(findIn(*b, "icon"));
    EXPECT_FALSE(findIn(*b, "caption"));
    EXPECT_FALSE(findIn(*b, "badge"));
    EXPECT_EQ(front(*b)->numChildren(), 0u);
}

TEST_F(NiceButtonTest, LayoutFollowsTheBarAndAMissingIconFallsBackToCancel) {
    auto b = make(NiceBtnOptions{.type = "no_such_icon",
                                 .fillColor = Color::rgb(10, 200, 30),
                                 .txt = "a caption far too long to fit on any menu button at all",
                                 .w = 300,
                                 .h = 60});
    Node* icon = findIn(*b, "icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->imagePath, "images/btn_icon_cancel.png");
    // Local x is measured from the bar's centre. With w = 300 the left end is -150, so the icon is
    // centred 32 points in from it, the left-anchored caption starts 60 points in at -90, and the
    // arrow is centred 16 points from the right end, at 134.
    EXPECT_DOUBLE_EQ(icon->x, -150 + 32);
    auto* caption = dynamic_cast<TextNode*>(findIn(*b, "caption"));
    ASSERT_TRUE(caption);
    // Comparing just the first nine letters proves the upper-casing and leaves open what happens
    // to the tail of a caption that is too long.
    EXPECT_EQ(caption->text().substr(0, 9), "A CAPTION");
    EXPECT_LE(caption->width(), 220.0001);
    EXPECT_DOUBLE_EQ(caption->x, -90);
    EXPECT_DOUBLE_EQ(caption->anchorX, 0);
    EXPECT_DOUBLE_EQ(findIn(*b, "arrow")->x, 150 - 16);
    // The name "bar" occurs twice: the outer match is a group, and the node that carries the tint
    // and the width is the one inside it.
    Node* bar = findIn(*findIn(*b, "bar"), "bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tint, Color::rgb(10, 200, 30));
    EXPECT_DOUBLE_EQ(bar->width(), 300);
    // Half the height of 60 is 30, and the shadow sits 4 points below that edge.
    EXPECT_DOUBLE_EQ(findIn(*b, "shadow")->y, 30 + 4);
    EXPECT_DOUBLE_EQ(b->buttonHeight, 60);
}

TEST_F(NiceButtonTest, ACaptionNeverRunsUnderTheArrowEvenWhenPressed) {
    // A caption of 220 points would reach the arrow of a full-width button; on a narrower bar
    // the room is smaller still.
    for (double w : {320.0, 260.0}) {
        SCOPED_TRACE("bar width " + std::to_string(w));
        auto b = make(NiceBtnOptions{.txt = "Voortgang wissen nu meteen", .w = w});
        Node* caption = findIn(*b, "caption");
        const Rect arrow = findIn(*b, "arrow")->contentBounds();
        Rect c = caption->contentBounds();
        // The resting gap of 8 points equals the distance the front moves when pressed. A pressed
        // caption may therefore touch the arrow but not run under it, which the second check below
        // confirms. The arrow's bounds can be taken once, before the press, because the arrow does
        // not move. The 1e-6 absorbs rounding.
        EXPECT_LE(c.x + c.w, arrow.x - 8 + 1e-6);
        // Together with the check above this keeps the gap between 8 and 9 points, so a caption
        // squeezed far too small fails as well.
        EXPECT_GT(c.x + c.w, arrow.x - 9) << "squeezed more than needed";
        press(160, 300);
        c = caption->contentBounds();
        EXPECT_LE(c.x + c.w, arrow.x + 1e-6);
        release(160, 300);
        // Each pass places a new button at the same point, so the old one is taken away before the
        // next press.
        b->removeSelf();
    }
    // A caption that fits keeps its own width.
    auto b = make(NiceBtnOptions{.txt = "Play"});
    EXPECT_DOUBLE_EQ(findIn(*b, "caption")->xScale, 1);
}

TEST_F(NiceButtonTest, RewardBadgeReplacesTheArrowAndPulses) {
    auto b = make(NiceBtnOptions{.fillColor = Color::rgb(240, 90, 0),
                                 .txt = "a caption far too long to fit on any menu button",
                                 .coinsamount = 5});
    EXPECT_FALSE(findIn(*b, "arrow"));
    Node* badge = findIn(*b, "badge");
    ASSERT_TRUE(badge);
    auto* amount = dynamic_cast<TextNode*>(badge->child(0).get());
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), "+5");
    EXPECT_EQ(amount->tint, Color::rgb(240, 90, 0));
    EXPECT_LE(findIn(*b, "caption")->width(), 180.0001);
    // Its right side stands 16 points in from the bar's right end.
    const Rect bounds = badge->contentBounds();
    // At the default width the bar ends at 160 + 160 = 320, so the badge has to end at about 304.
    EXPECT_NEAR(bounds.x + bounds.w, 160 + 160 - 16, 1.0);
    wait(1000);
    // One pulse takes two seconds: down to 0.8 after the first and back to full size after the
    // second.
    EXPECT_NEAR(badge->xScale, 0.8, 0.01);
    wait(1000);
    EXPECT_NEAR(badge->xScale, 1.0, 0.01);
}

TEST_F(NiceButtonTest, PressShowsThePressedLookAndReleaseFiresWithTheButtonSound) {
    auto b = make(NiceBtnOptions{.txt = "Play"});
    press(160, 300);
    EXPECT_TRUE(pressedLook(*b));
    EXPECT_DOUBLE_EQ(findIn(*b, "bar")->x, 0);  // the bar and its arrow stay put
    EXPECT_DOUBLE_EQ(findIn(*b, "arrow")->x, 160 - 16);
    EXPECT_EQ(fired, 0);
    release(160, 300);
    EXPECT_FALSE(pressedLook(*b));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(soundsOf("sound/pop_effect.mp3"), 1);
    EXPECT_EQ(belowTouches, 0);  // always consumed
}

TEST_F(NiceButtonTest, AnyOtherPhaseRemovesTheLookButALaterReleaseStillFires) {
    auto b = make(NiceBtnOptions{.txt = "Play"});
    press(160, 300);
    move(162, 301);
    EXPECT_FALSE(pressedLook(*b));
    release(162, 301);
    EXPECT_EQ(fired, 1);
}

TEST_F(NiceButtonTest, CanClickFalseIgnoresTouchesButStillSwallowsThem) {
    auto b = make(NiceBtnOptions{.txt = "Play"});
    // Set after the button was built and inserted, so the touch handling has to read it on each
    // touch and not once at creation.
    b->canClick = false;
    press(160, 300);
    EXPECT_FALSE(pressedLook(*b));
    release(160, 300);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(soundsOf("sound/pop_effect.mp3"), 0);
    EXPECT_EQ(belowTouches, 0);
}

TEST_F(NiceButtonTest, AFunctionThatRemovesItsButtonIsSafe) {
    NiceBtnOptions o{.txt = "Close"};
    auto b = createNiceBtn(game(), o);
    root().insert(b);
    b->x = 160, b->y = 300;
    // The callback captures a weak reference. A shared pointer stored in the button's own func
    // would make a cycle and keep the button alive after its removal.
    NodeRef ref = b;
    b->func = [ref] {
        if (auto n = ref.lock()) n->removeSelf();
    };
    // From here on the test no longer owns the button, so removing it from the tree inside the
    // callback can give up the last lasting owner while the touch is still being handled.
    b.reset();
    tap(160, 300);
    EXPECT_TRUE(ref.expired());
}

class BoxedButtonTest : public test::ToolkitTest {};

TEST_F(BoxedButtonTest, FiresOnceUnlessRePressable) {
    for (bool rePressable : {false, true}) {
        int fired = 0;
        auto b = createButton(game(), ButtonOptions{.txt = "OK",
                                                    .txtSize = 20,
                                                    .func = [&fired] { ++fired; },
                                                    .rePressable = rePressable});
        root().insert(b);
        b->x = 160, b->y = 200;
        press(160, 200);
        EXPECT_DOUBLE_EQ(b->y, 202) << "rePressable " << rePressable;
        release(160, 200);
        EXPECT_DOUBLE_EQ(b->y, 200);
        // The press and release above are the first activation and these two taps are two more.
        // That makes 3 for a rePressable button; otherwise the first release locks it and the
        // count stays at 1.
        tap(160, 200);
        tap(160, 200);
        EXPECT_EQ(fired, rePressable ? 3 : 1) << "rePressable " << rePressable;
        b->removeSelf();
    }
}

TEST_F(BoxedButtonTest, IsABoxedTextScaledAsAWhole) {
    auto b = createButton(game(),
                          ButtonOptions{.txt = "Rate", .xWholeScaler = 0.5, .yWholeScaler = 0.25});
    Node* txt = b->txtGroup.lock().get();
    ASSERT_TRUE(txt);
    Node* box = findIn(*txt, "box");
    Node* text = findIn(*txt, "text");
    ASSERT_TRUE(box && text);
    // The box is 200 wider and 30 higher than its text, measured before scaling. The factors 0.5
    // and 0.25 sit on the button itself, so they do not show up in the children's sizes.
    EXPECT_NEAR(box->width() - text->width(), 200, 0.01);
    EXPECT_NEAR(box->height() - text->height(), 30, 0.01);
    EXPECT_DOUBLE_EQ(findIn(*txt, "shadow")->x, 8);
    EXPECT_DOUBLE_EQ(b->xScale, 0.5);
    EXPECT_DOUBLE_EQ(b->yScale, 0.25);
}

TEST(TouchPop, RemembersTheRestingYAtTheFirstTouchAndReturnsToIt) {
    NodePtr n = newRect(nullptr, 0, 50, 10, 10);
    // One state object has to serve all events of a node, since it carries the resting y and the
    // pressed mark from one event to the next. Here Began moves y from 50 to 55, and Moved brings
    // it back to 50. A second Began must start from 50 again, or the node would creep downwards
    // with each touch.
    TouchPopState st;
    int fired = 0;
    auto ev = [&](TouchPhase p) {
        TouchEvent e;
        e.phase = p;
        e.target = n.get();
        return e;
    };
    EXPECT_TRUE(touchPop(
        ev(TouchPhase::Began), st, 5, [&] { ++fired; }, true));
    EXPECT_DOUBLE_EQ(n->y, 55);
    touchPop(
        ev(TouchPhase::Moved), st, 5, [&] { ++fired; }, true);
    EXPECT_DOUBLE_EQ(n->y, 50);
    touchPop(
        ev(TouchPhase::Began), st, 5, [&] { ++fired; }, true);
    touchPop(
        ev(TouchPhase::Cancelled), st, 5, [&] { ++fired; }, true);
    EXPECT_DOUBLE_EQ(n->y, 50);
    EXPECT_EQ(fired, 0);
    // With the last argument false, a release that fires also marks the state as pressed. It needs
    // no Began directly before it: the preceding touch was cancelled.
    touchPop(
        ev(TouchPhase::Ended), st, 5, [&] { ++fired; }, false);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(st.pressed);
    // Marked pressed: nothing moves any more.
    EXPECT_TRUE(touchPop(
        ev(TouchPhase::Began), st, 5, [&] { ++fired; }, false));
    EXPECT_DOUBLE_EQ(n->y, 50);
}

TEST(TouchPop, WithoutAFunctionAReleaseDoesNotMarkPressed) {
    NodePtr n = newRect(nullptr, 0, 0, 10, 10);
    TouchPopState st;
    TouchEvent e;
    e.target = n.get();
    e.phase = TouchPhase::Ended;
    // An empty function has to be tolerated. As nothing was fired, the state stays open for a
    // later touch.
    touchPop(e, st, 1, {}, false);
    EXPECT_FALSE(st.pressed);
}

class ShadowBarTest : public test::ToolkitTest {};

TEST_F(ShadowBarTest, DefaultSizeAndAStripAlongTheBottom) {
    NodePtr g = createShadowBar(game());
    Node* bar = findIn(*g, "bar");
    Node* strip = findIn(*g, "strip");
    ASSERT_TRUE(bar && strip);
    EXPECT_DOUBLE_EQ(bar->width(), 46);
    EXPECT_DOUBLE_EQ(bar->height(), 46);
    EXPECT_DOUBLE_EQ(strip->height(), 6);
    // The strip's y is its centre, so it has to be 20: adding half its height, 3, gives 23, which
    // is half of the bar's 46.
    EXPECT_DOUBLE_EQ(strip->y + 3, 23);  // its bottom edge is the bar's
    EXPECT_DOUBLE_EQ(strip->alpha, 0.2);
    EXPECT_DOUBLE_EQ(g->contentBounds().x, -23);  // positioned by its centre
}

}  // namespace
}  // namespace kb
