/*
 * Checks the main menu first as a pure layout calculation, then as live nodes in a headless game.
 * The fixture lets the game run until the menu stands. The tests then change stored progress, the
 * language or the log-in state, and have the menu rebuilt with gameMain, reCreateMainMenu or taps.
 * Results are read back by node name, through the game's weak handles to the menu and the puzzle
 * view, and from option flags. Waits matter throughout, because slides and log-ins finish some
 * time after the tap that starts them.
 */
#include <gtest/gtest.h>

#include "content/lang.h"
#include "core/social_gateway.h"
#include "frame/startup.h"
#include "menus/main_menu.h"
#include "menus/menu_test_support.h"
#include "menus/settings_menu.h"
#include "play/question_screen.h"
#include "play/top_bar.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::tapNamed;
using test::textOf;

TEST(MainMenuLayoutTest, ButtonsAndOffsetsByConnectionAndScreen) {
    struct Case {
        bool connected, tall;
        std::vector<std::string> buttons;
        double first, spacing;
    };
    // A player who is not connected gets the extra "facebook" row, so the column starts higher: on
    // a tall screen at 24 instead of 68. The spacing depends on the screen alone, 76 for tall and
    // 72 otherwise.
    const Case cases[] = {
        {false, true, {"play", "facebook", "shop", "settings"}, 24, 76},
        {false, false, {"play", "facebook", "shop", "settings"}, 38, 72},
        {true, true, {"play", "shop", "settings"}, 68, 76},
        {true, false, {"play", "shop", "settings"}, 80, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.connected ? "connected" : "not connected") +
                     (c.tall ? ", tall" : ", other"));
        const MainMenuLayout l = mainMenuLayout(c.connected, c.tall);
        EXPECT_EQ(l.buttons, c.buttons);
        EXPECT_EQ(l.firstOffset, c.first);
        EXPECT_EQ(l.spacing, c.spacing);
    }
}

// g must be declared before game: members are initialised in order, and game refers to an object
// reached through g.
struct MenuFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }
    // A missing node gives "" because textOf accepts nullptr, so the comparison fails with a
    // readable message instead of a crash.
    std::string playNumber() { return textOf(findShown(g, "mainmenu.playnumber")); }
};

TEST_F(MenuFixture, FreshInstallShowsFourStackedButtonsAndPuzzleOne) {
    auto menu = game.mg.main.lock();
    ASSERT_TRUE(menu);
    // Children are collected in drawing order. The prefix test keeps the menu's own buttons and
    // skips its other children.
    std::vector<std::string> names;
    for (auto& c : menu->children())
        if (c->name.rfind("mainmenu.", 0) == 0) names.push_back(c->name);
    // Brought to the front from the last to the first: the first button lies on top.
    EXPECT_EQ(names, (std::vector<std::string>{"mainmenu.settings", "mainmenu.shop",
                                               "mainmenu.facebook", "mainmenu.play"}));
    // Each y is the first offset plus one spacing per row, less 1. With the tall, not connected
    // values 24 and 76 that gives 99, 175, 251 and 327.
    const double want[] = {24 + 76 - 1, 24 + 152 - 1, 24 + 228 - 1, 24 + 304 - 1};
    const char* order[] = {"mainmenu.play", "mainmenu.facebook", "mainmenu.shop",
                           "mainmenu.settings"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(order[i]);
        Node* b = findShown(g, order[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_DOUBLE_EQ(b->y, want[i]);
        EXPECT_DOUBLE_EQ(b->x, 160);
    }
    EXPECT_EQ(playNumber(), "1");
    EXPECT_NE(findShown(g, "carousel"), nullptr);
}

TEST_F(MenuFixture, AfterTheLastPuzzleThePlayButtonShowsTheLastPuzzlesNumber) {
    // Puzzle numbers start at 1, so the size of the list is also the number of its last puzzle.
    const auto last = static_cast<long long>(game.catalogue->contentMaster.at("arcade").size());
    // One past the end is the position after the last puzzle is solved. No puzzle has that number,
    // so the button must stay at the last one.
    game.db->updateScore("arcade", last + 1);
    gameMain(game);
    EXPECT_EQ(playNumber(), std::to_string(last));
    game.db->updateScore("arcade", last);
    gameMain(game);
    EXPECT_EQ(playNumber(), std::to_string(last));
}

// Progress is kept per language. The last switch back to English proves that showing German
// neither reset nor overwrote the stored 15.
TEST_F(MenuFixture, PlayNumberFollowsTheCurrentLanguagesProgress) {
    game.db->updateScore("arcade", 15);
    gameMain(game);
    EXPECT_EQ(playNumber(), "15");
    game.lang->set(game, "de");
    gameMain(game);
    EXPECT_EQ(playNumber(), "1");
    game.lang->set(game, "en");
    gameMain(game);
    EXPECT_EQ(playNumber(), "15");
}

TEST_F(MenuFixture, FourteenPuzzlesPlayedThroughShowFifteenAndGermanStartsAtOne) {
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    // The number is checked before each answer, so a puzzle that was skipped or repeated fails in
    // its own round rather than at the final "15".
    for (int n = 1; n <= 14; ++n) {
        SCOPED_TRACE("puzzle " + std::to_string(n));
        QuestionScreen* q = currentQuestionScreen(game);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->params.number, n);
        // The whole word goes in as the text of a single key event, with no key name.
        ASSERT_TRUE(game.stage().key(KeyEvent{"", q->params.word}));
        // Next word as soon as the win panel takes it.
        bool next = false;
        // Return is refused until the win panel is ready, so it is tried again after every 100, at
        // most 50 times. That bounds the wait at 5000 for each puzzle.
        for (int step = 0; step < 50 && !next; ++step) {
            g.wait(100);
            next = game.stage().key(KeyEvent{"return", ""});
        }
        ASSERT_TRUE(next);
        // The next round asks for the current question screen, so the change to the new puzzle
        // needs time to finish first.
        g.wait(600);
    }
    tapNamed(g, "topbar.back");
    g.wait(600);
    EXPECT_EQ(playNumber(), "15");

    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    tapNamed(g, "languagebutton.flag");
    g.wait(300);
    // Nothing here rebuilds the menu by hand: choosing the flag must itself refresh the number
    // that is read after the close.
    tapNamed(g, "languagechooser.flag.de");
    tapNamed(g, "topbar.close");
    EXPECT_EQ(game.language, "de");
    EXPECT_EQ(playNumber(), "1");
}

TEST_F(MenuFixture, StoredLogInRebuildsWithThreeButtonsAndKeepsTheBarMode) {
    // Only the stored flag is set and no log-in runs, so the rebuild has to take its button list
    // from the database.
    game.db->unlock("fb_loggedin");
    setMode(game, SlideType::quiz);
    reCreateMainMenu(game);
    EXPECT_EQ(findShown(g, "mainmenu.facebook"), nullptr);
    ASSERT_NE(findShown(g, "mainmenu.play"), nullptr);
    // The connected, tall layout applies now: 68 + 76 - 1 = 143, where the same button stood at 99
    // before.
    EXPECT_DOUBLE_EQ(findShown(g, "mainmenu.play")->y, 68 + 76 - 1);
    EXPECT_EQ(topBar(game)->currentMode(), SlideType::quiz);
    // The old menu must have left the tree, not merely be covered by the new one.
    EXPECT_EQ(test::countNamed(game.stage().root(), "mainmenu"), 1);
}

TEST_F(MenuFixture, FailedLogInLeavesTheMenuAsItIs) {
    // Holding this pointer keeps the old menu alive, so a rebuilt menu could not have the same
    // address and pass the comparison below.
    auto before = game.mg.main.lock();
    tapNamed(g, "mainmenu.facebook");
    g.wait(100);
    EXPECT_EQ(game.mg.main.lock(), before);
    EXPECT_NE(findShown(g, "mainmenu.facebook"), nullptr);
}

TEST_F(MenuFixture, ALateLogInRebuildsTheMenuOnlyWhileItIsStillShown) {
    g.wait(400);  // past the start-up's silent log-out, which would end the log-in
    // Tapped twice, then the player leaves for the puzzles before the log-in ends.
    tapNamed(g, "mainmenu.facebook");
    tapNamed(g, "mainmenu.facebook");
    g.wait(50);
    tapNamed(g, "mainmenu.play");
    g.wait(1000);
    auto cat = game.mg.cat.lock();
    ASSERT_TRUE(cat);
    const auto menuBefore = game.mg.main.lock();
    // The log-in is granted only now, after the move to the puzzles is over, so its completion
    // finds the menu off screen.
    g.social().grantLogin();
    g.wait(100);
    EXPECT_TRUE(game.fbHelper->logged());
    EXPECT_EQ(game.mg.main.lock(), menuBefore) << "no menu is built under the puzzles";
    EXPECT_EQ(game.mg.cat.lock(), cat);
    EXPECT_TRUE(cat->isOnStage());
    int meRequests = 0;
    // The comparison counts as 0 or 1, so this adds up the requests whose path is "me".
    for (const auto& r : g.social().requests) meRequests += r.path == "me";
    EXPECT_EQ(meRequests, 1) << "the second tap waited for the first log-in";
}

TEST_F(MenuFixture, AfterPlayTheOtherButtonsDoNothingDuringTheSlide) {
    tapNamed(g, "mainmenu.play");
    auto menu = std::dynamic_pointer_cast<MainMenu>(game.mg.main.lock());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->buttonsPressed);
    // Taken right after the tap: the puzzle view already exists while the slide is running.
    auto cat = game.mg.cat.lock();
    g.wait(100);
    // press() is called directly, past hit testing, so the menu's own buttonsPressed guard has to
    // turn these away. A second "play" would otherwise build another puzzle view.
    menu->press("settings");
    menu->press("play");
    EXPECT_FALSE(game.options.infoShown);
    EXPECT_EQ(game.mg.cat.lock(), cat);
    EXPECT_EQ(test::countNamed(game.stage().root(), "categoryview"), 1);
}

TEST_F(MenuFixture, OverlaysRefuseToStack) {
    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    ASSERT_TRUE(game.options.infoShown);
    // Called directly because the open overlay already blocks the tap that normally leads here.
    // The function itself must refuse while infoShown is set.
    createSettingsMenu(game, false);
    EXPECT_EQ(test::countNamed(game.stage().root(), "settingsmenu"), 1);
    // The open settings cover the menu: its buttons take no taps.
    tapNamed(g, "mainmenu.shop");
    EXPECT_EQ(test::countNamed(game.stage().root(), "settingsmenu"), 1);
    tapNamed(g, "topbar.close");

    // While the hints menu holds the slot, the settings do not open.
    game.options.coinsAlertShown = true;
    tapNamed(g, "mainmenu.settings");
    EXPECT_EQ(findShown(g, "settingsmenu"), nullptr);
    // This also depends on the close above having cleared the flag that the first opening set.
    EXPECT_FALSE(game.options.infoShown);
}

}  // namespace
}  // namespace kb
