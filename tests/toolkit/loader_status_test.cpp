/*
 * Covers the plates, the loading overlay and the short status message. A game shows at most one
 * loader and one status at a time: a new one replaces the old at once, and the lookup for the
 * current one gives null after it has gone. The tests step the clock through fades and automatic
 * hides and use weak references to see when a node is destroyed. A counting plate laid down first
 * shows which touches get through to what is below.
 */
#include <gtest/gtest.h>

#include "toolkit/plates.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

class PlatesTest : public test::ToolkitTest {
  protected:
    // A full-screen plate under everything that counts the touches reaching it.
    void addFloor() {
        floor_ = newRect(&root(), 160, 284, 320, 568);
        floor_->alpha = 0;
        floor_->isHitTestable = true;
        floor_->setTouchListener([this](const TouchEvent& e) {
            // Counting just the start of a touch makes one tap count as one, although its release
            // arrives here too.
            if (e.phase == TouchPhase::Began) ++floorTouches;
            return true;
        });
    }
    NodePtr floor_;
    int floorTouches = 0;
};

TEST_F(PlatesTest, TouchCancelPlateIsInvisibleButSwallowsEveryTouch) {
    addFloor();
    NodePtr plate = createTouchCancelPlate(game());
    root().insert(plate);
    EXPECT_DOUBLE_EQ(plate->alpha, 0);
    EXPECT_DOUBLE_EQ(plate->width(), 320);
    EXPECT_DOUBLE_EQ(plate->height(), 568);
    // Two opposite corners are tapped to show that the plate covers the whole 320 by 568 screen.
    tap(5, 5);
    tap(315, 560);
    EXPECT_EQ(floorTouches, 0);
    plate->removeSelf();
    // The same tap now arrives, which proves that the count of 0 above came from the plate and not
    // from a floor that takes no touches.
    tap(5, 5);
    EXPECT_EQ(floorTouches, 1);
}

TEST_F(PlatesTest, InfoPlateIsPaddedAndTranslucent) {
    NodePtr p = createInfoPlate(game(), 200, 100);
    // Both sides grow by 20 points: 200 becomes 220 and 100 becomes 120.
    EXPECT_DOUBLE_EQ(p->width(), 220);
    EXPECT_DOUBLE_EQ(p->height(), 120);
    EXPECT_DOUBLE_EQ(p->cornerRadius, 6);
    EXPECT_EQ(p->tint, Color::rgb(0, 0, 0, 200));
    EXPECT_EQ(p->strokeColor, Color::rgb(255, 255, 255, 20));
    EXPECT_DOUBLE_EQ(p->alpha, 0.8);
}

class LoaderTest : public PlatesTest {};

TEST_F(LoaderTest, WithDefaultsItFadesInAndHidesItselfAfterTwentySeconds) {
    addFloor();
    NodeRef ref = loader::show(game());
    auto* l = loader::current(game());
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->alpha, 0);
    auto* text = dynamic_cast<TextNode*>(l->text.lock().get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), " Loading ");
    wait(100);
    EXPECT_DOUBLE_EQ(l->alpha, 1);
    // A tap is swallowed and does nothing else.
    tap(160, 284);
    EXPECT_EQ(floorTouches, 0);
    EXPECT_FALSE(l->isHiding);
    // The waits add up to 100 + 19899 = 19999 ms, one short of the limit. The next millisecond
    // starts the hide, and the fade-out takes 100 ms more before the loader is removed.
    wait(19900 - 1);
    EXPECT_FALSE(l->isHiding) << "hid before 20000 ms";
    wait(1);
    EXPECT_TRUE(l->isHiding);
    wait(100);
    EXPECT_EQ(loader::current(game()), nullptr);
    EXPECT_TRUE(ref.expired());
}

TEST_F(LoaderTest, LayoutOfGraphicAndCaption) {
    loader::show(game(), LoaderShowOptions{.text = "Wait", .noAutoHide = true});
    auto* l = loader::current(game());
    ASSERT_TRUE(l);
    Node* g = l->graphic.lock().get();
    Node* t = l->text.lock().get();
    Node* plate = l->plate.lock().get();
    ASSERT_TRUE(g && t && plate);
    EXPECT_DOUBLE_EQ(g->x, 160);
    EXPECT_DOUBLE_EQ(g->y, 284 - 12.5);
    // The caption's top lies 35 points below the graphic's centre: 271.5 + 35 = 306.5.
    EXPECT_DOUBLE_EQ(t->contentBounds().y, 284 - 12.5 + 25 + 10);
    EXPECT_DOUBLE_EQ(plate->alpha, 0.6);
    EXPECT_NE(findIn(*l, "loadertextshadow"), nullptr);
    wait(30000);
    // Half a minute makes 20 turns, and 20 × 360 = 7200. The angle keeps adding up and is not
    // wrapped at 360.
    EXPECT_NEAR(g->rotation, 7200, 1);  // 40 turns a minute
}

TEST_F(LoaderTest, TapHidesOnlyWhenAskedAndAlwaysCallsOnTap) {
    int taps = 0;
    loader::show(game(), LoaderShowOptions{.onTap = [&taps] { ++taps; }, .hideOnTap = true});
    wait(100);
    tap(160, 284);
    ASSERT_TRUE(loader::current(game()));
    // While it fades out the loader is still the current one, so isHiding is what tells a closing
    // loader from an open one.
    EXPECT_TRUE(loader::current(game())->isHiding);
    tap(160, 284);  // during the fade: no second hide, but the tap is reported
    EXPECT_EQ(taps, 2);
    wait(101);
    EXPECT_EQ(loader::current(game()), nullptr);
    loader::hide(game());  // nothing showing: nothing happens
}

TEST_F(LoaderTest, WithoutTextThereIsNoCaption) {
    loader::show(game(), LoaderShowOptions{.withText = false, .noAutoHide = true});
    ASSERT_TRUE(loader::current(game()));
    EXPECT_TRUE(loader::current(game())->text.expired());
    // Three times the 20 seconds after which a loader hides by default.
    wait(60000);
    EXPECT_TRUE(loader::current(game())) << "noAutoHide";
}

TEST_F(LoaderTest, ANewLoaderReplacesTheOldOneAndItsAutomaticHide) {
    NodeRef first = loader::show(game());
    wait(10000);
    NodeRef second = loader::show(game(), LoaderShowOptions{.text = "Again"});
    EXPECT_TRUE(first.expired());
    wait(10000);  // the first loader's hide would have been due now
    ASSERT_TRUE(loader::current(game()));
    EXPECT_FALSE(loader::current(game())->isHiding);
    // The second loader is now 20 seconds old, so its own automatic hide is due, counted from when
    // it was shown.
    wait(10000);
    EXPECT_TRUE(loader::current(game())->isHiding);
}

class StatusTest : public PlatesTest {};

TEST_F(StatusTest, FadesInHoldsFadesOutAndRemovesItself) {
    NodeRef ref = showStatus(game(), "Posted to your wall");
    auto* s = currentStatus(game());
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->alpha, 0);
    EXPECT_DOUBLE_EQ(s->x, 160);
    EXPECT_DOUBLE_EQ(s->y, 284);
    // The timeline is 500 ms of fading in, full strength until 3000 ms, then 500 ms of fading out.
    // The four waits add up to 3501 ms.
    wait(500);
    EXPECT_DOUBLE_EQ(s->alpha, 1);
    wait(2500);
    EXPECT_DOUBLE_EQ(s->alpha, 1);
    wait(250);
    EXPECT_LT(s->alpha, 1);
    EXPECT_GT(s->alpha, 0);
    // One more millisecond: the clock here does not start at 0, and the tween's end lands a
    // rounding error short of its due time.
    wait(251);
    EXPECT_TRUE(ref.expired());
    EXPECT_EQ(currentStatus(game()), nullptr);
}

TEST_F(StatusTest, IsBoxedUpperCasedSqueezedAndPlacedByItsCentre) {
    showStatus(game(),
               "a rather long message that needs several boxed rows to fit on the screen at all "
               "supercalifragilisticexpialidocious",
               100, 200, 1000);
    auto* s = currentStatus(game());
    ASSERT_TRUE(s);
    const Rect b = s->contentBounds();
    // The long last word offers no space to break at, so wrapping alone cannot narrow it; its row
    // has to be squeezed to stay within 288 points.
    EXPECT_LE(b.w, 288.001);
    EXPECT_NEAR(b.x + b.w / 2, 100, 1);
    EXPECT_NEAR(b.y + b.h / 2, 200, 1);
    auto* first = dynamic_cast<TextNode*>(findIn(*s, "text"));
    ASSERT_TRUE(first);
    // Comparing the row with its own upper-case form keeps the check independent of where the text
    // was broken.
    EXPECT_EQ(first->text(), makeUppercase(first->text()));
}

TEST_F(StatusTest, ANewMessageReplacesTheOldAtOnceAndEmptyTextDoesNothing) {
    NodeRef a = showStatus(game(), "first");
    NodeRef b = showStatus(game(), "second");
    EXPECT_TRUE(a.expired());
    EXPECT_FALSE(b.expired());
    // With nothing to show, the returned reference is already expired, so callers have to expect
    // an empty lock().
    EXPECT_TRUE(showStatus(game(), "").expired());
    EXPECT_FALSE(b.expired()) << "an empty text must not remove the message showing";
}

TEST_F(StatusTest, ATouchRemovesItAtOnceAndStillReachesWhatIsBelow) {
    addFloor();
    NodeRef ref = showStatus(game(), "tap me");
    // After 600 ms the fade-in of 500 ms is over, so the count taken next no longer includes it
    // and a later drop cannot be put down to its end.
    wait(600);
    const std::size_t tweens = game().stage().scheduler().activeTweenCount();
    tap(160, 284);
    EXPECT_TRUE(ref.expired());
    EXPECT_EQ(floorTouches, 1);
    // Its fade-out is gone with it and nothing of it acts later.
    wait(1);
    EXPECT_LT(game().stage().scheduler().activeTweenCount(), tweens);
    // Runs well past the 3500 ms a message normally lasts, so a leftover timer would have had its
    // chance to act.
    wait(5000);
    EXPECT_EQ(currentStatus(game()), nullptr);
}

}  // namespace
}  // namespace kb
