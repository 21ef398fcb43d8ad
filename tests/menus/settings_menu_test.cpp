/*
 * Drives the settings overlay of a headless game by tapping nodes by name, then compares what the
 * tap left behind: the options in memory, the text of s.cfg, the node tree, the sounds played and
 * the open alerts. The fixture starts from the main menu, and a test opens the overlay itself, so
 * stored values and scores can be put in place first. The reduced motion tests at the end need no
 * menu: they write s.cfg before a game exists and look only at the option it starts with.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "content/lang.h"
#include "menus/menu_test_support.h"
#include "menus/settings_menu.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "storage/property_bag.h"
#include "toolkit/effects.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::readFile;
using test::soundsSince;
using test::tapNamed;
using test::textOf;

// `game` refers into `g`, and members are initialised in declaration order, so `g` has to stay
// first.
struct SettingsFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }
    std::string settingsFile() { return readFile(g.documents() / "s.cfg"); }
    // Returns void because ASSERT_NE needs that. A failure there ends this helper only, and the
    // calling test runs on.
    void openSettings() {
        tapNamed(g, "mainmenu.settings");
        g.wait(300);
        ASSERT_NE(findShown(g, "settingsmenu"), nullptr);
    }
};

TEST_F(SettingsFixture, OpensWithItsSoundAndClosesThroughTheBar) {
    // The mark is the number of sounds played so far; soundsSince returns the entries from that
    // index on, so earlier sounds don't count.
    const size_t mark = g.sounds().played().size();
    openSettings();
    const auto snd = soundsSince(g, mark);
    // The menu button's own sound, then the menu's.
    EXPECT_EQ(std::count(snd.begin(), snd.end(), "sound/pop_effect.mp3"), 2);
    EXPECT_TRUE(game.options.infoShown);
    EXPECT_EQ(game.sgInfo.lock().get(), findShown(g, "settingsmenu"));
    tapNamed(g, "topbar.close");
    EXPECT_FALSE(game.options.infoShown);
    // The game holds the overlay weakly. Expired means its last owner has let go, which says more
    // than being off the stage.
    EXPECT_TRUE(game.sgInfo.expired());
    EXPECT_EQ(findShown(g, "settingsmenu"), nullptr);
}

TEST_F(SettingsFixture, SoundOffIsStoredAndSilencesEveryEffectFromTheNextTap) {
    openSettings();
    EXPECT_EQ(findShown(g, "settingsmenu.sound.switch")->imagePath, "images/settings_sound_on.png");
    // This mark serves to the end of the test, so the last check also covers closing the overlay,
    // the tap on play and the two seconds after it.
    const size_t mark = g.sounds().played().size();
    tapNamed(g, "settingsmenu.sound.switch");
    EXPECT_TRUE(soundsSince(g, mark).empty());  // turned off: not even this tap's sound
    EXPECT_FALSE(game.options.soundStatus);
    // No wait comes between the tap and this read: the setting must be on disk when the tap
    // returns.
    EXPECT_NE(settingsFile().find("sound=false"), std::string::npos);
    EXPECT_EQ(findShown(g, "settingsmenu.sound.switch")->imagePath,
              "images/settings_sound_off.png");
    EXPECT_EQ(textOf(findShown(g, "settingsmenu.sound.label")),
              game.lang->get("settings_off_sound"));

    tapNamed(g, "topbar.close");
    tapNamed(g, "mainmenu.play");
    g.wait(2000);
    EXPECT_TRUE(soundsSince(g, mark).empty());
}

TEST_F(SettingsFixture, StoredSoundOffOpensOffAndTappingTurnsItOnAudibly) {
    // Set while the game is already running, so the stored value has to reach the options by the
    // time the overlay is open.
    game.propertyBag->setProperty("sound", false);
    openSettings();
    EXPECT_FALSE(game.options.soundStatus);
    EXPECT_EQ(findShown(g, "settingsmenu.sound.switch")->imagePath,
              "images/settings_sound_off.png");
    // Taken after opening, whose own sounds would otherwise break the exact comparison with a
    // single entry.
    const size_t mark = g.sounds().played().size();
    tapNamed(g, "settingsmenu.sound.switch");
    EXPECT_EQ(soundsSince(g, mark), std::vector<std::string>{"sound/pop_effect.mp3"});
    EXPECT_NE(settingsFile().find("sound=true"), std::string::npos);
}

TEST_F(SettingsFixture, RestartConfirmedResetsOnlyThisLanguagesPosition) {
    // Scores are kept per language, and lang->set picks the one the database works on: German gets
    // 30, English 57. English stays current for the restart.
    game.lang->set(game, "de");
    game.db->updateScore("arcade", 30, true);
    game.lang->set(game, "en");
    game.db->updateScore("arcade", 57, true);
    game.db->updateCompletedScore("arcade", 57, true);
    const auto coins = game.db->getCoins();
    gameMain(game);
    openSettings();

    tapNamed(g, "settingsmenu.restart");
    g.wait(20);
    auto open = game.services.alerts->openAlerts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->title, game.lang->get("restart_warning_headline"));
    EXPECT_EQ(open[0]->buttons,
              (std::vector<std::string>{game.lang->get("restart_warning_ok"),
                                        game.lang->get("restart_warning_cancel")}));
    const size_t mark = g.sounds().played().size();
    // Answers count buttons from 1, so this is the confirming one. The wait after it lets the
    // listener run before the results are checked.
    ASSERT_TRUE(game.services.alerts->answer(1));
    g.wait(20);

    EXPECT_TRUE(test::contains(soundsSince(g, mark), "sound/photo_flick.mp3"));
    // The position goes from 57 back to 1, the start, while the completed score stays at 57.
    EXPECT_EQ(game.db->getScore("arcade"), 1);
    EXPECT_EQ(game.db->getCompletedScore("arcade"), 57);
    EXPECT_EQ(game.db->getCoins(), coins);
    // The main menu beneath the overlay must show the new position too, without the overlay being
    // closed.
    EXPECT_EQ(textOf(findShown(g, "mainmenu.playnumber")), "1");
    // Shown again at once, without a fade, and still the one overlay.
    Node* menu = findShown(g, "settingsmenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_DOUBLE_EQ(menu->alpha, 1.0);
    EXPECT_EQ(test::countNamed(game.stage().root(), "settingsmenu"), 1);
    EXPECT_TRUE(game.options.infoShown);
    EXPECT_TRUE(findShown(g, "topbar.close")->isVisible);

    game.lang->set(game, "de");
    EXPECT_EQ(game.db->getScore("arcade"), 30);
}

TEST_F(SettingsFixture, RestartCancelledOrDismissedChangesNothing) {
    game.db->updateScore("arcade", 57, true);
    openSettings();
    // 2 is the cancel button, the second in the list; 0 is an alert closed without choosing a
    // button.
    for (int answer : {2, 0}) {
        SCOPED_TRACE(answer);
        auto before = findShown(g, "settingsmenu");
        tapNamed(g, "settingsmenu.restart");
        g.wait(20);
        ASSERT_TRUE(game.services.alerts->answer(answer));
        g.wait(20);
        EXPECT_EQ(game.db->getScore("arcade"), 57);
        // The same node as before, so the menu was not even rebuilt.
        EXPECT_EQ(findShown(g, "settingsmenu"), before);
    }
}

TEST_F(SettingsFixture, LogOutButtonOnlyWhileConnected) {
    openSettings();
    Node* out = findShown(g, "settingsmenu.logout");
    ASSERT_NE(out, nullptr);
    // findShown checks the name and whether the node was removed, not visibility, so it finds the
    // hidden button as well.
    EXPECT_FALSE(out->effectivelyVisible());
    // Not touchable either: the tap lands on the plate.
    const Rect b = out->contentBounds();
    // Walks up from each node hit, so that a hit on a child of the button would count as a hit on
    // the button.
    for (Node* n : game.stage().hitTest(b.x + b.w / 2, b.y + b.h / 2))
        for (Node* p = n; p; p = p->parent()) EXPECT_NE(p, out);
    tapNamed(g, "topbar.close");

    game.db->unlock("fb_loggedin");
    reCreateMainMenu(game);
    openSettings();
    // Looked up again, since the earlier pointer belonged to the overlay that was closed.
    out = findShown(g, "settingsmenu.logout");
    ASSERT_TRUE(out->effectivelyVisible());
    tapNamed(g, "settingsmenu.logout");
    EXPECT_FALSE(game.db->isUnlocked("fb_loggedin"));
    // The pointer from before the tap is still used here: logging out hides the button in place
    // and must keep this overlay alive.
    EXPECT_FALSE(out->effectivelyVisible());
    EXPECT_NE(findShown(g, "mainmenu.facebook"), nullptr);
    EXPECT_TRUE(test::contains(game.services.analytics->events, "db_locked_fb_loggedin"));
}

TEST_F(SettingsFixture, ReducedMotionSwitchIsStoredAndKeptAcrossStarts) {
    EXPECT_FALSE(game.options.reducedMotion);
    openSettings();
    EXPECT_EQ(textOf(findShown(g, "settingsmenu.motion.label")),
              game.lang->get("settings_off_sound"));
    tapNamed(g, "settingsmenu.motion.switch");
    EXPECT_TRUE(game.options.reducedMotion);
    EXPECT_NE(settingsFile().find("reducedMotion=true"), std::string::npos);
    EXPECT_EQ(textOf(findShown(g, "settingsmenu.motion.label")),
              game.lang->get("settings_on_sound"));

    // The next start reads the choice before any screen is built.
    const std::filesystem::path docs = g.documents();
    {
        // Shares the first game's documents directory. The block ends this game before the third
        // starts, which then has to read the false stored here over the true stored earlier.
        HeadlessGame again({}, &docs);
        EXPECT_TRUE(again.game().options.reducedMotion);
        again.wait(700);
        tapNamed(again, "mainmenu.settings");
        again.wait(300);
        tapNamed(again, "settingsmenu.motion.switch");
        EXPECT_FALSE(again.game().options.reducedMotion);
    }
    HeadlessGame third({}, &docs);
    EXPECT_FALSE(third.game().options.reducedMotion);
}

// A game started on a settings file that holds `line` before anything reads it.
class GameWithStoredSettings {
  public:
    explicit GameWithStoredSettings(const std::string& line) : docs_(dir_.path() / "documents") {
        std::filesystem::create_directories(docs_);
        // The temporary stream closes at the end of this statement, so the line is on file before
        // the game is built. An empty line still leaves an empty file.
        std::ofstream(docs_ / "s.cfg") << line;
        game_ = std::make_unique<HeadlessGame>(test::HeadlessOptions{}, &docs_);
    }
    Game& game() { return game_->game(); }

  private:
    // Declared first because docs_ is built from it, and destroyed last, after the game that uses
    // the directory.
    test::TempDir dir_;
    std::filesystem::path docs_;
    std::unique_ptr<HeadlessGame> game_;
};

// Only a stored true turns it on; a damaged value counts as off, as no value does.
TEST(SettingsReducedMotion, OnlyAStoredTrueTurnsItOn) {
    for (const auto& [line, on] :
         std::vector<std::pair<std::string, bool>>{{"reducedMotion=true\n", true},
                                                   {"reducedMotion=false\n", false},
                                                   {"reducedMotion=yes\n", false},
                                                   {"", false}}) {
        SCOPED_TRACE(line);
        GameWithStoredSettings g(line);
        EXPECT_EQ(g.game().options.reducedMotion, on);
    }
}

// A system that asks for less motion (the browser's preference) turns the setting on until the
// player sets it; the player's stored choice wins either way.
TEST(SettingsReducedMotion, TheSystemsWishIsTheDefaultUntilThePlayerSetsIt) {
    for (const auto& [line, on] :
         std::vector<std::pair<std::string, bool>>{{"", true},
                                                   {"reducedMotion=yes\n", true},
                                                   {"reducedMotion=false\n", false},
                                                   {"reducedMotion=true\n", true}}) {
        SCOPED_TRACE(line);
        GameWithStoredSettings g(line);
        Game& game = g.game();
        // The constructor has already loaded the setting without this wish, so it is loaded again.
        // "yes" gave false in the test above and gives true here: an unreadable value falls back
        // to the system's wish.
        game.deviceInfo.prefersReducedMotion = true;
        loadReducedMotion(game);
        EXPECT_EQ(game.options.reducedMotion, on);
    }
}

}  // namespace
}  // namespace kb
