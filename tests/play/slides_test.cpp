#include <gtest/gtest.h>

#include "helpers/headless_game.h"
#include "menus/menu_test_support.h"
#include "play/slides.h"
#include "toolkit/plates.h"
#include "toolkit/purchase_popup.h"

namespace kb::test {
namespace {

// A screen as the views build them: a group whose bounds are the whole canvas.
NodePtr fullScreen(Game& game, const NodePtr& parent) {
    NodePtr s = newGroup(parent.get());
    newRect(s.get(), game.device.cx, game.device.cy, game.device.sw, game.device.sh);
    return s;
}

double centreX(const Node& n) {
    const Rect b = n.contentBounds();
    return b.x + b.w / 2;
}

// The outgoing screen travels by its centre (480 points), the incoming one by its origin
// (320 points): with the same easing the old one is always 1.5 times as far along.
TEST(Slides, OldScreenLeavesByItsCentreNewOneArrivesByItsOrigin) {
    struct Case {
        const char* direction;
        double oldCentreEnd, newStart;
    };
    for (const Case c : {Case{"left", -320, 320}, Case{"right", 640, -320}}) {
        SCOPED_TRACE(c.direction);
        HeadlessGame g;
        Game& game = g.game();
        NodePtr layer = game.sg.lock();
        NodePtr before = fullScreen(game, layer), after = fullScreen(game, layer);
        bool done = false;
        animateSlides(game, before, after, c.direction, [&done] { done = true; });
        EXPECT_DOUBLE_EQ(after->x, c.newStart);
        g.wait(250);
        const double oldMoved = centreX(*before) - 160, newMoved = after->x - c.newStart;
        ASSERT_NE(newMoved, 0);
        EXPECT_NEAR(oldMoved / newMoved, 1.5, 1e-6);
        g.wait(240);
        EXPECT_FALSE(before->isRemoved());
        g.wait(30);
        EXPECT_TRUE(before->isRemoved());
        EXPECT_TRUE(done);
        EXPECT_DOUBLE_EQ(after->x, 0);
    }
}

// A screen narrower than the canvas still ends with its middle at the far point.
TEST(Slides, OutgoingCentreEndsOffScreenWhateverItsBounds) {
    HeadlessGame g;
    Game& game = g.game();
    NodePtr layer = game.sg.lock();
    NodePtr menu = newGroup(layer.get());
    newRect(menu.get(), 100, 200, 120, 80);  // middle at x = 100
    double lastCentre = 0;
    animateSlides(game, menu, nullptr, "left");
    for (int i = 0; i < 29; ++i) {
        g.wait(1000.0 / 60);
        lastCentre = centreX(*menu);
    }
    g.wait(50);
    EXPECT_TRUE(menu->isRemoved());
    EXPECT_NEAR(lastCentre, -320, 12);  // the last frame before the end
}

// "Posted!", "Connected…" and the received popup belong to the screen they were shown on: the
// slide to the next screen, or an overlay opening over it, takes them away. One shown after
// the change is the new screen's.
TEST(TransientMessages, EndWithTheirScreen) {
    struct Case {
        const char* change;
        const char* button;
    };
    for (const Case c : {Case{"the slide to the puzzle", "mainmenu.play"},
                         Case{"the hints menu opening", "mainmenu.shop"},
                         Case{"the settings menu opening", "mainmenu.settings"}}) {
        SCOPED_TRACE(c.change);
        HeadlessGame g;
        Game& game = g.game();
        g.wait(700);
        showStatus(game, "Posted!");
        showPurchasePopup(game, "reveal", 3);
        g.wait(100);
        ASSERT_NE(currentStatus(game), nullptr);
        ASSERT_NE(g.find("purchasepopup"), nullptr);
        ASSERT_TRUE(tapNamed(g, c.button));
        EXPECT_EQ(currentStatus(game), nullptr);
        EXPECT_EQ(g.find("purchasepopup"), nullptr);
        showStatus(game, "Connected");
        g.wait(600);
        EXPECT_NE(currentStatus(game), nullptr) << "a message of the new screen stays";
    }
}

}  // namespace
}  // namespace kb::test
