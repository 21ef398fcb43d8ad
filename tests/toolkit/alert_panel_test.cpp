#include "toolkit/alert_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "helpers/headless_game.h"
#include "menus/menu_test_support.h"
#include "promo/promo_screen.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::tapNamed;
using test::textOf;

// A game past its launch image whose alerts are drawn in the game, as in the window.
struct PanelFixture : ::testing::Test {
    HeadlessGame g;
    // Must stay declared after g, because members are initialised in order and this one refers
    // into it.
    Game& game = g.game();
    std::vector<int> answers;
    void SetUp() override {
        g.wait(700);
        // The callback outlives SetUp, so it holds a pointer to the game and not a reference to a
        // local.
        Game* gp = &game;
        game.services.alerts =
            createWindowedAlerts([gp](const AlertRequest* a) { return presentAlert(*gp, a); });
    }
    void open(const std::string& title, std::vector<std::string> buttons) {
        AlertRequest a;
        a.title = title;
        a.message = "Your progress in this language starts again from the first puzzle.";
        a.buttons = std::move(buttons);
        a.onComplete = [this](int index) { answers.push_back(index); };
        game.services.alerts->showAlert(std::move(a));
        // Runs a frame, as the tests look for the panel's parts straight after open.
        g.wait(0);
    }
    // A missing node fails the test but returns an empty Rect, so the caller carries on without a
    // null pointer.
    Rect boundsOf(const std::string& name) {
        Node* n = findShown(g, name);
        EXPECT_NE(n, nullptr) << name;
        return n ? n->contentBounds() : Rect{};
    }
    void touch(TouchPhase phase, const Rect& at) {
        // Aims at the middle of the rectangle: x 10 and width 40 touch at 30.
        game.stage().touch(phase, 0, at.x + at.w / 2, at.y + at.h / 2);
    }
    // Goes through the stage, as a real key press would, and returns whether the key was taken.
    bool key(const std::string& name, bool repeat = false) {
        return game.stage().key(KeyEvent{name, "", repeat});
    }
};

TEST_F(PanelFixture, ShowsTheAlertOnTopOfEverythingWhileFramesRunOn) {
    bool ticked = false;
    // Set before the alert opens and due while it is up, so it fires only if time does not stop
    // for the alert.
    game.stage().scheduler().after(300, [&ticked] { ticked = true; });
    open("Start over?", {"Yes, start over", "Cancel"});
    AlertPanel* panel = shownAlertPanel(game);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(game.stage().root().children().back().get(), panel);
    EXPECT_EQ(textOf(findShown(g, "alertpanel.title")), "Start over?");
    EXPECT_NE(textOf(findShown(g, "alertpanel.message")).find("first puzzle"), std::string::npos);
    EXPECT_EQ(textOf(findShown(g, "alertpanel.button1.caption")), "Yes, start over");
    EXPECT_EQ(textOf(findShown(g, "alertpanel.button2.caption")), "Cancel");
    // The clock, tweens and timers go on under an open alert.
    g.wait(310);
    EXPECT_TRUE(ticked);
    EXPECT_DOUBLE_EQ(panel->alpha, 1);
    // Everything lies on the panel's box; touches anywhere else stop at the dimming plate.
    const Rect box = boundsOf("alertpanel.box");
    for (const char* part :
         {"alertpanel.title", "alertpanel.message", "alertpanel.button1", "alertpanel.button2"}) {
        const Rect b = boundsOf(part);
        EXPECT_TRUE(b.x >= box.x && b.y >= box.y && b.x + b.w <= box.x + box.w &&
                    b.y + b.h <= box.y + box.h)
            << part;
    }
    for (const Point p : {Point{290, 40}, Point{160, 520}, Point{20, 284}}) {
        const std::vector<Node*> hits = game.stage().hitTest(p.x, p.y);
        ASSERT_FALSE(hits.empty());
        // The plate must come first in the hit list, ahead of anything of the game beneath it.
        EXPECT_EQ(hits.front()->name, "alertpanel.dim") << p.x << " " << p.y;
    }
}

// Every way out of the panel, and what the alert's listener hears.
TEST_F(PanelFixture, ButtonsReturnAndEscapeAnswerTheAlert) {
    // The lambdas look up the button bounds when they run, because no panel exists yet while the
    // table is built.
    struct Case {
        const char* how;
        std::function<void(PanelFixture&)> act;
        std::vector<int> heard;
    };
    const Case cases[] = {
        {"tap the first button",
         [](PanelFixture& f) {
             f.touch(TouchPhase::Began, f.boundsOf("alertpanel.button1"));
             f.touch(TouchPhase::Ended, f.boundsOf("alertpanel.button1"));
         },
         {1}},
        {"tap the second button",
         [](PanelFixture& f) {
             f.touch(TouchPhase::Began, f.boundsOf("alertpanel.button2"));
             f.touch(TouchPhase::Ended, f.boundsOf("alertpanel.button2"));
         },
         {2}},
        {"Return presses the default button", [](PanelFixture& f) { f.key("return"); }, {1}},
        {"Escape cancels", [](PanelFixture& f) { f.key("escape"); }, {0}},
        {"answered from outside (a script's alert command)",
         [](PanelFixture& f) { f.game.services.alerts->answer(2); },
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // All cases share one fixture, so the answer of the case before must go first.
        answers.clear();
        open("Start over?", {"Yes", "Cancel"});
        c.act(*this);
        g.wait(0);
        EXPECT_EQ(answers, c.heard);
        // The panel must also go when the answer came from the service and no button was touched.
        EXPECT_EQ(shownAlertPanel(game), nullptr);
        EXPECT_TRUE(game.services.alerts->openAlerts().empty());
    }
}

// Alerts queue up: the second waits until the first is answered. A press counts when it begins and
// ends on the same button.
TEST_F(PanelFixture, APressIsTakenBackByLeavingTheButtonAndCountsOnlyOnce) {
    open("first", {"Yes", "Cancel"});
    open("second", {"Yes", "Cancel"});
    const Rect yes = boundsOf("alertpanel.button1"), no = boundsOf("alertpanel.button2");
    // Pressed, moved onto the other button, let go: nothing.
    touch(TouchPhase::Began, yes);
    touch(TouchPhase::Moved, no);
    touch(TouchPhase::Ended, no);
    g.wait(0);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(textOf(findShown(g, "alertpanel.title")), "first");
    // Two taps within one frame answer the first alert only; the second is shown next.
    for (int i = 0; i < 2; ++i) {
        touch(TouchPhase::Began, yes);
        touch(TouchPhase::Ended, yes);
    }
    // Return is still taken although the first alert already has its answer, and it must not reach
    // the second. Three presses in one frame thus give a single 1.
    EXPECT_TRUE(key("return"));
    g.wait(0);
    EXPECT_EQ(answers, (std::vector<int>{1}));
    EXPECT_EQ(textOf(findShown(g, "alertpanel.title")), "second");
}

TEST_F(PanelFixture, KeysStopAtTheOpenPanel) {
    // With no alert open the key is not taken, so the game can have it.
    EXPECT_FALSE(alertPanelKey(game, KeyEvent{"return", ""}));
    open("Start over?", {"Yes", "Cancel"});
    // Letters and a held Return's repeats are taken and do nothing.
    EXPECT_TRUE(alertPanelKey(game, KeyEvent{"", "a"}));
    EXPECT_TRUE(alertPanelKey(game, KeyEvent{"backspace", ""}));
    // The last field marks a repeat. Without that check, holding Return would answer alert after
    // alert.
    EXPECT_TRUE(alertPanelKey(game, KeyEvent{"return", "", true}));
    g.wait(0);
    EXPECT_TRUE(answers.empty());
    ASSERT_NE(shownAlertPanel(game), nullptr);
    // An alert without buttons still closes with Return or Escape.
    game.services.alerts->answer(0);
    open("Saved", {});
    EXPECT_TRUE(alertPanelKey(game, KeyEvent{"return", ""}));
    g.wait(0);
    // The first 0 comes from the direct answer above. The second comes from Return, which has no
    // button to press here and so reports 0, not 1.
    EXPECT_EQ(answers, (std::vector<int>{0, 0}));
    EXPECT_EQ(shownAlertPanel(game), nullptr);
}

// Three buttons do not fit a row: they are stacked, each whole and apart from the others.
TEST_F(PanelFixture, ThreeButtonsAreStacked) {
    open("Rate the game?", {"Rate now", "Later", "No, thanks"});
    const Rect a = boundsOf("alertpanel.button1"), b = boundsOf("alertpanel.button2"),
               c = boundsOf("alertpanel.button3");
    // Strictly less, so touching edges would fail: there has to be a gap between the buttons.
    EXPECT_LT(a.y + a.h, b.y);
    EXPECT_LT(b.y + b.h, c.y);
    EXPECT_DOUBLE_EQ(a.x, c.x);
    // The third button must also react where it is drawn, and report 3.
    touch(TouchPhase::Began, c);
    touch(TouchPhase::Ended, c);
    g.wait(0);
    EXPECT_EQ(answers, (std::vector<int>{3}));
}

// The settings menu's "Start over?" is open when the rating prompt and a promotion come up (a
// qualifying moment, a promotion document arriving). Both go under the panel: it stays on top
// and alone takes the taps and keys, and once it is answered the two answer again.
TEST_F(PanelFixture, LayersMadeWhileAnAlertIsOpenGoUnderIt) {
    const std::filesystem::path picture = g.documents() / "promo-on-top.png";
    std::filesystem::copy_file(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_promo/close.png",
                               picture);
    game.db->updateScore("arcade", 57, true);
    tapNamed(g, "mainmenu.settings");
    g.wait(300);

    struct Case {
        const char* how;
        std::function<void(PanelFixture&)> answer;
        int score;  // only the first button starts over
    };
    const Case cases[] = {
        {"tap Cancel",
         [](PanelFixture& f) {
             const Rect b = f.boundsOf("alertpanel.button2");
             f.touch(TouchPhase::Began, b);
             f.touch(TouchPhase::Ended, b);
         },
         57},
        {"Escape", [](PanelFixture& f) { EXPECT_TRUE(f.key("escape")); }, 57},
        // Return presses the safe button, never the one that wipes the progress.
        {"Return", [](PanelFixture& f) { EXPECT_TRUE(f.key("return")); }, 57},
        {"tap Start over",
         [](PanelFixture& f) {
             const Rect b = f.boundsOf("alertpanel.button1");
             f.touch(TouchPhase::Began, b);
             f.touch(TouchPhase::Ended, b);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(tapNamed(g, "settingsmenu.restart"));
        ASSERT_NE(shownAlertPanel(game), nullptr);
        // The prompt is one modal of the queue: it waits for the alert. A layer shown outside
        // the queue still goes under the panel.
        offerRating(game, 1);
        PromoShow show;
        show.imageFile = picture;
        show.link = "none";
        show.style = "centred";
        show.w = show.h = 200;
        ASSERT_TRUE(showPromotion(game, show).lock());
        g.wait(800);  // the panel's fade-in is over
        EXPECT_EQ(findShown(g, "rateprompt"), nullptr);

        AlertPanel* panel = shownAlertPanel(game);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(game.stage().root().children().back().get(), panel);
        // A tap anywhere lands on the panel, over the promotion's plate that would close it.
        for (const Point p : {Point{160, 284}, Point{20, 40}, Point{300, 540}}) {
            const std::vector<Node*> hits = game.stage().hitTest(p.x, p.y);
            ASSERT_FALSE(hits.empty());
            bool onPanel = false;
            for (const Node* n = hits.front(); n; n = n->parent()) onPanel |= n == panel;
            EXPECT_TRUE(onPanel) << p.x << " " << p.y << " reaches " << hits.front()->name;
        }
        g.tap(20, 40);
        EXPECT_NE(findShown(g, "promo"), nullptr) << "a tap on the alert closed the promotion";

        c.answer(*this);
        g.wait(20);
        EXPECT_EQ(shownAlertPanel(game), nullptr);
        EXPECT_TRUE(game.services.alerts->openAlerts().empty());
        EXPECT_EQ(game.db->getScore("arcade"), c.score);

        // Uncovered, the promotion takes its taps again, and the prompt's turn has come.
        ASSERT_NE(findShown(g, "promo"), nullptr);
        g.wait(800);
        ASSERT_TRUE(tapNamed(g, "rateprompt.no"));
        EXPECT_EQ(findShown(g, "rateprompt"), nullptr);
        g.tap(20, 40);
        EXPECT_EQ(findShown(g, "promo"), nullptr);
        g.wait(300);
    }
}

}  // namespace
}  // namespace kb
