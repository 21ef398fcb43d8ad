/*
 * Covers choosing the game's language: where the flags of the chooser stand, what a choice
 * changes, and what is still there at the next start. Most tests walk the player's way, from the
 * main menu through the settings and the language button to a flag, then check the rebuilt screen,
 * the settings file and the logged events. Scores are kept per language, so tests write them while
 * that language is set. Others call the grid function or the button directly, where the exact
 * numbers or the order of steps matter.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "content/lang.h"
#include "menus/language_choice.h"
#include "menus/menu_test_support.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "storage/property_bag.h"

namespace kb {
namespace {

using test::contains;
using test::eventsSince;
using test::findShown;
using test::HeadlessGame;
using test::readFile;
using test::tapNamed;
using test::textOf;

// A flag of 50 and a gap of 6 make a step of 56, so four flags span 3 * 56 + 50 = 218. A single
// flag below them is shifted by (218 - 50) / 2 = 84. When there is just one row it sets the width
// itself, so one flag alone stays at 0.
TEST(LanguageGridTest, RowsWithTheLastOneCentred) {
    struct Case {
        int count, perRow;
        std::vector<Point> want;
    };
    const Case cases[] = {
        // Seven flags, four a row: the three below shifted by floor((218 - 162) / 2) = 28.
        {7, 4, {{0, 0}, {56, 0}, {112, 0}, {168, 0}, {28, 56}, {84, 56}, {140, 56}}},
        // A full last row is not shifted.
        {8, 4, {{0, 0}, {56, 0}, {112, 0}, {168, 0}, {0, 56}, {56, 56}, {112, 56}, {168, 56}}},
        // One flag alone below four: centred under them.
        {5, 4, {{0, 0}, {56, 0}, {112, 0}, {168, 0}, {84, 56}}},
        {1, 4, {{0, 0}}},
        {0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " flags");
        const auto got = languageGridPositions(c.count, c.perRow, 50, 50);
        // Guards the loop below, which reads both lists by the same index.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].x, c.want[i].x) << "flag " << i;
            EXPECT_DOUBLE_EQ(got[i].y, c.want[i].y) << "flag " << i;
        }
    }
}

// As game refers into g, g has to be declared first.
struct ChoiceFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }
    // Goes through the settings menu, which is therefore still open beneath the chooser. The waits
    // let each menu settle before the next tap.
    void openChooser() {
        tapNamed(g, "mainmenu.settings");
        g.wait(300);
        tapNamed(g, "languagebutton.flag");
        g.wait(300);
        ASSERT_NE(findShown(g, "languagechooser"), nullptr);
    }
};

// The highlight is a child of the flag it marks, so its parent's name tells which language is
// current.
TEST_F(ChoiceFixture, ChooserShowsEveryFlagWithTheHighlightBehindTheCurrentOnly) {
    openChooser();
    for (const std::string& code : languageList())
        EXPECT_NE(findShown(g, "languagechooser.flag." + code), nullptr) << code;
    EXPECT_EQ(test::countNamed(game.stage().root(), "languagechooser.highlight"), 1);
    Node* hl = findShown(g, "languagechooser.highlight");
    ASSERT_NE(hl, nullptr);
    EXPECT_EQ(hl->parent()->name, "languagechooser.flag.en");
    // The grid is centred on the screen.
    const Rect b = findShown(g, "languagechooser.grid")->contentBounds();
    // The middle of a screen of 320 by 568 points, with half a point allowed for rounding.
    EXPECT_NEAR(b.x + b.w / 2, 160, 0.5);
    EXPECT_NEAR(b.y + b.h / 2, 284, 0.5);
}

TEST_F(ChoiceFixture, TappingOutsideTheFlagsClosesWithoutAChange) {
    openChooser();
    const size_t mark = game.services.analytics->events.size();
    // Near the bottom left corner, clear of the centred grid.
    g.tap(10, 560);
    EXPECT_EQ(findShown(g, "languagechooser"), nullptr);
    EXPECT_EQ(game.language, "en");
    for (const auto& e : eventsSince(game, mark))
        EXPECT_EQ(e.rfind("language_", 0), std::string::npos);
}

TEST_F(ChoiceFixture, PickingDanishSwitchesEverythingAndIsRemembered) {
    // A score belongs to the language that is set when it is written. Danish gets its 7 here, then
    // English is restored and the main menu rebuilt, so that the 7 can appear later only through
    // the switch.
    game.lang->set(game, "da");
    game.db->updateScore("arcade", 7, true);
    game.lang->set(game, "en");
    gameMain(game);
    // Holding the old objects keeps them alive. The old bar can then still be asked whether it was
    // removed, and a new menu cannot turn up at the old address and pass for the same one.
    auto oldMenu = game.mg.main.lock();
    auto oldBar = game.mg.bar.lock();
    // Taken before the chooser opens, unlike the event mark below, because the sound of the
    // language button counts too.
    const size_t soundMark = g.sounds().played().size();
    openChooser();
    const size_t mark = game.services.analytics->events.size();
    tapNamed(g, "languagechooser.flag.da");
    g.wait(50);
    // The language button's release and the flag's release.
    const auto snd = test::soundsSince(g, soundMark);
    EXPECT_EQ(std::count(snd.begin(), snd.end(), "sound/buttonpress.mp3"), 2);

    EXPECT_EQ(game.language, "da");
    EXPECT_NE(readFile(g.documents() / "s.cfg").find("language=da"), std::string::npos);
    const auto ev = eventsSince(game, mark);
    EXPECT_TRUE(contains(ev, "language_language changed"));
    EXPECT_TRUE(contains(ev, "language_language changed to da"));
    EXPECT_EQ(findShown(g, "topbar.logo")->imagePath, "images/bar_logo_da.png");
    EXPECT_EQ(textOf(findShown(g, "mainmenu.playnumber")), "7");
    // The settings menu is on screen again, at once, in Danish, showing the Danish flag.
    Node* menu = findShown(g, "settingsmenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_DOUBLE_EQ(menu->alpha, 1.0);
    EXPECT_EQ(textOf(findShown(g, "settingsmenu.headline")), game.lang->get("settings_headline"));
    EXPECT_EQ(findShown(g, "languagebutton.flag")->imagePath, "q_language/da.png");
    EXPECT_EQ(test::countNamed(game.stage().root(), "settingsmenu"), 1);
    EXPECT_EQ(findShown(g, "languagechooser"), nullptr);
    // Above a rebuilt main menu, under a rebuilt bar.
    EXPECT_NE(game.mg.main.lock(), oldMenu);
    EXPECT_TRUE(oldBar->isRemoved());
    auto sg = game.sg.lock();
    ASSERT_TRUE(sg);
    // The last child is drawn on top, so the settings menu has to be put back after the new main
    // menu.
    EXPECT_EQ(sg->children().back().get(), menu);
    EXPECT_TRUE(findShown(g, "topbar.close")->isVisible);

    // Opened again, the chooser marks the Danish flag.
    tapNamed(g, "languagebutton.flag");
    g.wait(300);
    EXPECT_EQ(test::countNamed(game.stage().root(), "languagechooser.highlight"), 1);
    EXPECT_EQ(findShown(g, "languagechooser.highlight")->parent()->name, "languagechooser.flag.da");
    // Closes the chooser again; the taps below are meant for the bar and the main menu.
    g.tap(10, 560);

    // The puzzles follow: play opens the Danish position.
    tapNamed(g, "topbar.close");
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    // The Danish score of 7 written at the start, now used as the position in the puzzles.
    EXPECT_EQ(topBar(game)->rankValues().currentObjectNo, 7);
}

TEST(LanguageChoiceRestartTest, TheNextStartIsInTheChosenLanguage) {
    test::TempDir docs;
    test::HeadlessOptions o;
    o.releaseBuild = true;  // the player's build keeps its progress across starts
    {
        // The first game lives in a block of its own so that it is gone before the second one
        // starts on the same directory.
        HeadlessGame first(o, &docs.path());
        first.wait(700);
        first.game().db->updateScore("arcade", 12, true);
        tapNamed(first, "mainmenu.settings");
        first.wait(300);
        tapNamed(first, "languagebutton.flag");
        first.wait(300);
        tapNamed(first, "languagechooser.flag.da");
    }
    HeadlessGame again(o, &docs.path());
    again.wait(700);
    Game& game = again.game();
    EXPECT_EQ(game.language, "da");
    EXPECT_EQ(findShown(again, "topbar.logo")->imagePath, "images/bar_logo_da.png");
    Node* play = findShown(again, "mainmenu.play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(textOf(test::findIn(*play, "caption")),
              makeUppercase(game.lang->get("main_btn_play")));
    // Danish progress was never made; English waits where it was.
    EXPECT_EQ(textOf(findShown(again, "mainmenu.playnumber")), "1");
    game.lang->set(game, "en");
    EXPECT_EQ(game.db->getScore("arcade"), 12);
}

// Choosing the current language still logs the events and rebuilds menu and bar, but the settings
// file must stay untouched. The time stamp catches a rewrite with the same content, which
// comparing the text would miss.
TEST_F(ChoiceFixture, PickingTheCurrentLanguageRebuildsWithoutWritingTheSettings) {
    auto oldMenu = game.mg.main.lock();
    auto oldBar = game.mg.bar.lock();
    openChooser();
    const auto cfg = g.documents() / "s.cfg";
    // Read after the chooser is open, so that a write on the way there would not be blamed on the
    // choice.
    const auto stamp = std::filesystem::last_write_time(cfg);
    const std::string text = readFile(cfg);
    const size_t mark = game.services.analytics->events.size();
    tapNamed(g, "languagechooser.flag.en");
    g.wait(50);
    EXPECT_EQ(std::filesystem::last_write_time(cfg), stamp);
    EXPECT_EQ(readFile(cfg), text);
    const auto ev = eventsSince(game, mark);
    EXPECT_TRUE(contains(ev, "language_language changed"));
    EXPECT_TRUE(contains(ev, "language_language changed to en"));
    EXPECT_NE(game.mg.main.lock(), oldMenu);
    EXPECT_NE(game.mg.bar.lock(), oldBar);
    EXPECT_TRUE(oldBar->isRemoved());
}

TEST_F(ChoiceFixture, RegistryRunsAfterTheSwitchAndAGoneButtonIsLeftAlone) {
    std::string seen;
    // Stores the language at the moment of the call, which proves that registered functions run
    // after the switch: they must see nl, not en.
    languageChangeFunctions(game)["probe"] = [&] { seen = game.language; };
    LanguageButtonOptions o;
    // The button's own menu rebuilds itself: the button is removed before the last step.
    std::weak_ptr<LanguageButton> self;
    o.func = [&self] {
        if (auto b = self.lock()) b->removeSelf();
    };
    auto b = createLanguageButton(game, o);
    self = b;
    game.stage().root().insert(b);
    const size_t kids = b->numChildren();
    // The callback takes the button off the stage in the middle of choose(), which must notice
    // this and skip its last step. The test's own pointer b keeps the object valid for the checks.
    b->choose("nl");
    EXPECT_EQ(seen, "nl");
    EXPECT_TRUE(b->isRemoved());
    EXPECT_EQ(b->numChildren(), kids);  // no new flag put on the removed button
    // The function refers to a local variable of this test, and the game outlives the test body,
    // so it must be taken out again.
    languageChangeFunctions(game).erase("probe");
}

// The defaults are 56 for the button and 50 for the flags in the chooser. On the ipad a scale of
// 0.5 gives 28 and 25; on the iphone5 the same 0.5 changes nothing.
TEST(LanguageButtonSizeTest, IpadHalvesTheDefaultsButKeepsAScaleOfOne) {
    struct Case {
        const char* device;
        double ipadScale;
        double button, flag;
    };
    const Case cases[] = {
        {"ipad", 0.5, 28, 25},
        {"ipad", 1, 56, 50},
        {"iphone5", 0.5, 56, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " scale " + std::to_string(c.ipadScale));
        test::HeadlessOptions ho;
        ho.device = c.device;
        HeadlessGame g(ho);
        LanguageButtonOptions o;
        o.ipadScale = c.ipadScale;
        auto b = createLanguageButton(g.game(), o);
        g.game().stage().root().insert(b);
        EXPECT_DOUBLE_EQ(b->options().xWidth, c.button);
        EXPECT_DOUBLE_EQ(b->options().flagWidth, c.flag);
        Node* flag = findShown(g, "languagebutton.flag");
        ASSERT_NE(flag, nullptr);
        // The flag on the button is drawn at the full button width, 56 by default; the smaller
        // flag width applies in the chooser, checked at the end.
        EXPECT_DOUBLE_EQ(flag->width(), c.button);
        // Top-right corner at the screen's top-right corner, 2 points up.
        const Rect r = flag->contentBounds();
        EXPECT_NEAR(r.x + r.w, 320, 1e-6);
        EXPECT_NEAR(r.y, -2, 1e-6);
        b->openChooser();
        Node* f = findShown(g, "languagechooser.flag.de");
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->contentBounds().w, c.flag, 1e-6);
    }
}

}  // namespace
}  // namespace kb
