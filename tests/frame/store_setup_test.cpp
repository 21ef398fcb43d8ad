/*
 * Runs headless games against the player's store and checks what the rest of the game makes of it:
 * the stock in the options, the status message, analytics events, the popup for a credit and the
 * start sound. Values are written through the game's db and read back through its options or its
 * stage. Tests that span two starts give both games the same directory and end the first game's
 * scope before the second opens it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "engine/tree_dump.h"
#include "helpers/file_permissions.h"
#include "helpers/headless_game.h"
#include "storage/db_keys.h"
#include "storage/player_store.h"
#include "toolkit/plates.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::HeadlessOptions;
using test::TempDir;

TEST(StoreSetup, FreshStockAndMirrorsAtFirstStart) {
    HeadlessGame g;
    const Options& o = g.game().options;
    EXPECT_EQ(o.revealAmount(), 3);
    EXPECT_EQ(o.bombsAmount(), 2);
    EXPECT_EQ(o.coinsAmount(), 100);
    g.game().db->changeBombs(-1);
    EXPECT_EQ(g.game().options.bombsAmount(), 1);  // the stock follows every change
}

TEST(StoreSetup, StockIsWhatTheStoreHoldsHoweverItChanged) {
    HeadlessGame g;
    PlayerStore& db = *g.game().db;
    const Options& o = g.game().options;
    // Writes straight to a counter's record pass the change operations and their hooks.
    db.changeNum(*dbid("reveals"), 4);
    // changeNum() adds and updateNum() replaces: the reveals go from 3 to 3 + 4 = 7, the coins
    // from 100 straight to 7.
    db.updateNum(*dbid("coins"), 7);
    EXPECT_EQ(o.revealAmount(), 7);
    EXPECT_EQ(o.coinsAmount(), 7);
    // A counter beyond the screens' range reads as the largest amount, never as a negative one.
    db.updateNum(*dbid("bombs"), std::int64_t{1} << 40);
    // 2^40 is far above the largest int, 2147483647, and cutting it to its low 32 bits would give
    // 0, so this value tells clamping from a plain cast.
    EXPECT_EQ(o.bombsAmount(), std::numeric_limits<int>::max());
    // Without a store there is no stock.
    Options none;
    EXPECT_EQ(none.coinsAmount() + none.bombsAmount() + none.revealAmount(), 0);
}

// A write-protected documents directory still shows the player's progress, and the screen says
// once that this run's progress will not be kept.
TEST(StoreSetup, WriteProtectedStoreShowsProgressAndTellsThePlayer) {
    TempDir docs;
    const std::filesystem::path dir = docs.path() / "documents";
    std::filesystem::create_directories(dir);
    HeadlessOptions o;
    // A test build clears its progress at start, so the second game would not find the score of 6.
    o.releaseBuild = true;
    {
        HeadlessGame first(o, &dir);
        first.game().db->updateScore("arcade", 6);
        EXPECT_EQ(currentStatus(first.game()), nullptr);
    }
    ::chmod(dir.c_str(), 0555);
    {
        // Declared before the game, so it is destroyed after it: the game opens and closes its
        // store with the directory's 0555 mode in force, even when the super-user runs the test.
        test::FileModesApply modes;
        HeadlessGame second(o, &dir);
        EXPECT_EQ(second.game().db->getScore("arcade"), 6);
        second.wait(700);  // the launch image has gone
        StatusGroup* status = currentStatus(second.game());
        ASSERT_NE(status, nullptr);
        std::ostringstream tree;
        dumpTree(*status, tree);
        // Shown in capitals, over two rows.
        EXPECT_NE(tree.str().find("PROGRESS CANNOT BE SAVED"), std::string::npos) << tree.str();
        EXPECT_NE(tree.str().find("ON THIS DEVICE"), std::string::npos) << tree.str();
    }
    ::chmod(dir.c_str(), 0755);
}

TEST(StoreSetup, ReleaseBuildKeepsProgressAcrossStartsTestBuildClearsIt) {
    TempDir docs;
    for (bool release : {true, false}) {
        std::filesystem::path dir = docs.path() / (release ? "release" : "test");
        std::filesystem::create_directories(dir);
        HeadlessOptions o;
        o.releaseBuild = release;
        {
            HeadlessGame first(o, &dir);
            first.game().db->updateScore("arcade", 42);
            first.game().db->changeReveals(5, true);
        }
        // The first game has ended, so these values come from the directory. A release build finds
        // the score of 42 and 3 + 5 = 8 reveals; a test build is back at a score of 1 and 3
        // reveals.
        HeadlessGame second(o, &dir);
        EXPECT_EQ(second.game().db->getScore("arcade"), release ? 42 : 1)
            << (release ? "release" : "test");
        EXPECT_EQ(second.game().options.revealAmount(), release ? 8 : 3);
    }
}

TEST(StoreSetup, StoreEventsReachAnalytics) {
    HeadlessGame g;
    g.game().db->unlock("fb_loggedin");
    const auto& events = g.game().services.analytics->events;
    EXPECT_NE(std::find(events.begin(), events.end(), "db_unlocked_fb_loggedin"), events.end());
}

}  // namespace
}  // namespace kb

namespace kb {
namespace {

TEST(StoreSetup, ACreditShowsTheReceivedPopupASilentOneDoesNot) {
    test::HeadlessGame g;
    // Lets the start-up settle before the children are counted. No time passes between the counts
    // below, so a difference comes from the credit itself.
    g.wait(1000);
    size_t before = g.game().stage().root().numChildren();
    g.game().db->changeReveals(2, /*silent=*/true);
    EXPECT_EQ(g.game().stage().root().numChildren(), before);
    g.game().db->changeReveals(2);
    EXPECT_GT(g.game().stage().root().numChildren(), before);
}

TEST(StoreSetup, StartSoundFollowsTheStoredSwitch) {
    for (bool soundOn : {true, false}) {
        test::TempDir docs;
        {
            // The inner scope closes the file, which writes it out before the game starts and
            // reads it.
            std::ofstream cfg(docs.path() / "s.cfg");
            cfg << "sound=" << (soundOn ? "true" : "false") << "\n";
        }
        test::HeadlessGame g({}, &docs.path());
        // Pins the moment of the start sound: nothing has played at 99, and with the switch on it
        // has played at 100.
        g.wait(99);
        EXPECT_TRUE(g.sounds().played().empty());
        g.wait(1);
        bool played = false;
        for (auto& p : g.sounds().played()) played |= p.path == "sound/correct_screen.mp3";
        EXPECT_EQ(played, soundOn) << (soundOn ? "sound on" : "sound off");
    }
}

}  // namespace
}  // namespace kb
