/*
 * Starts complete headless games in this process and checks what start-up builds, how suspending
 * and resuming change the state, and how the launch splash leaves. System events go in by name
 * through onSystemEvent(), g.wait() advances the game by milliseconds, and results are read from
 * the options, the services and the node tree. Build type and device are passed to the
 * HeadlessGame constructor, so they must be set in HeadlessOptions beforehand.
 */
#include <gtest/gtest.h>

#include "frame/launch_splash.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::HeadlessOptions;

// Suspends, lets `seconds` pass, resumes; returns the game for inspection.
void suspendFor(HeadlessGame& g, double seconds) {
    onSystemEvent(g.game(), "applicationSuspend");
    g.wait(seconds * 1000);
    onSystemEvent(g.game(), "applicationResume");
}

TEST(Lifecycle, SuspensionLengthDecidesWhetherTheGameOffersPromotionsAgain) {
    struct Case {
        bool release;
        double seconds;
        bool stillSuspendedAfter2s;  // pushItWasSuspended once 2 s have passed in front
    } cases[] = {
        {true, 10, true},   // exactly 10 s is not long in a release build
        {true, 11, false},  // 11 s is
        {true, 5, true},
        {false, 1, false},  // a test build treats every suspension of a second or more as long
        {false, 0, true},   // …but not one that took no time at all
    };
    // A suspension counts as long only when it exceeds the needed time, which is 10 s in a release
    // build and 0 in a test build. So 10 > 10 fails and the flag stays set, 11 > 10 clears it, and
    // in a test build 1 > 0 clears it while 0 > 0 does not.
    for (auto& c : cases) {
        HeadlessOptions o;
        o.releaseBuild = c.release;
        HeadlessGame g(o);
        suspendFor(g, c.seconds);
        EXPECT_EQ(g.game().options.wasSuspendedTime, static_cast<long long>(c.seconds));
        EXPECT_TRUE(g.game().options.pushItWasSuspended) << "right after resuming";
        // Waiting 1999 ms and then 1 ms more pins the change to the two-second mark: a long
        // suspension must not clear the flag any earlier.
        g.wait(1999);
        EXPECT_TRUE(g.game().options.pushItWasSuspended);
        g.wait(1);
        EXPECT_EQ(g.game().options.pushItWasSuspended, c.stillSuspendedAfter2s)
            << (c.release ? "release" : "test") << " build, " << c.seconds << " s";
    }
}

TEST(Lifecycle, EveryApplicationEventClearsTheBadge) {
    HeadlessGame g;
    for (const char* type : {"applicationSuspend", "applicationResume", "applicationOpen"}) {
        // The badge is set again before each event, so each one has to clear it by itself.
        g.game().services.switches.badgeNumber = 4;
        onSystemEvent(g.game(), type);
        EXPECT_EQ(g.game().services.switches.badgeNumber, 0) << type;
    }
}

TEST(Lifecycle, ResumeWithoutASuspensionIsNotLong) {
    HeadlessOptions o;
    o.releaseBuild = true;
    HeadlessGame g(o);
    // A minute in front exceeds the release threshold, so a time counted from launch instead of
    // from a suspension would show up here.
    g.wait(60000);
    onSystemEvent(g.game(), "applicationResume");
    EXPECT_EQ(g.game().options.wasSuspendedTime, 0);
}

// A kill during an earlier run's save leaves the writer's hidden temporary file beside s.cfg.
TEST(Startup, RemovesTheStaleTemporaryFilesOfAnEarlierRun) {
    test::TempDir dir;
    const auto documents = dir.path() / "documents";
    std::filesystem::create_directories(documents);
    // The leftover holds a cut-off setting, "language=d", while s.cfg holds the whole one. Reading
    // "de" afterwards shows that the real file was used and survived the clean-up.
    writeFileAtomically(documents / ".s.cfg.tmp-Q1w2E3", "language=d");
    writeFileAtomically(documents / "s.cfg", "language=de\n");
    HeadlessGame g({}, &documents);
    EXPECT_FALSE(std::filesystem::exists(documents / ".s.cfg.tmp-Q1w2E3"));
    EXPECT_EQ(g.game().language, "de");
}

TEST(Startup, BuildsLayersInOrderAndTheSettingsTable) {
    HeadlessGame g;
    Node& root = g.game().stage().root();
    std::vector<std::string> names;
    for (auto& c : root.children()) names.push_back(c->name);
    ASSERT_GE(names.size(), 4u);
    // Only the first four layers are compared, because the splash and the test label may follow
    // them. The size assertion above keeps begin() + 4 within the vector.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"background", "sg", "pg", "tg"}));
    const Options& o = g.game().options;
    EXPECT_FALSE(o.tables().releaseBuild);
    EXPECT_TRUE(o.tables().testDb);
    EXPECT_EQ(o.tables().neededSuspensionTime, 0);
    EXPECT_EQ(o.tables().appFont, "Boogaloo-Regular");
    EXPECT_EQ(o.currentSlideType, SlideType::mainMenu);
    EXPECT_EQ(o.tables().quorvelID, g.game().settings.get("testGameCode"));
    EXPECT_NE(o.tables().quorvelID, "g17");
    EXPECT_FALSE(g.game().services.switches.idleTimerEnabled);
}

TEST(Startup, ReleaseAndAndroidSettings) {
    HeadlessOptions o;
    o.releaseBuild = true;
    o.device = "android";
    HeadlessGame g(o);
    const Options& opt = g.game().options;
    EXPECT_EQ(opt.tables().neededSuspensionTime, 10);
    EXPECT_FALSE(opt.tables().testDb);
    EXPECT_EQ(opt.tables().quorvelID, "g17");
    EXPECT_EQ(opt.tables().appFont, "q_appfont");
    EXPECT_EQ(opt.tables().carouselFont, "q_appfont");
    EXPECT_EQ(opt.tables().rateLink, "market://details?id=" + opt.tables().appId);
    EXPECT_EQ(opt.tables().bonusActions.front(), "rate");
    EXPECT_EQ(g.find("testlabel"), nullptr);
}

TEST(Startup, EconomyTables) {
    HeadlessGame g;
    const Options& o = g.game().options;
    EXPECT_EQ(levelBonusFor(o, 1).reveals, 1);
    EXPECT_EQ(levelBonusFor(o, 2).bombs, 1);
    EXPECT_EQ(levelBonusFor(o, 13).reveals, 1);
    EXPECT_EQ(levelBonusFor(o, 60).bombs, 1);
    // Level 60 still gives a bomb; 61 is past the end of the table and falls back to a single coin
    // with no reveals or bombs.
    LevelBonus beyond = levelBonusFor(o, 61);
    EXPECT_EQ(beyond.coins, 1);
    EXPECT_EQ(beyond.reveals + beyond.bombs, 0);
    EXPECT_EQ(o.tables().rankLevels.at(10), 100);
    EXPECT_EQ(o.tables().rankLevels.at(20), 800);
    EXPECT_EQ(o.tables().bonusActionsValues.at("url6"), 3);
}

TEST(Startup, MainCalledTwiceLeavesOneOfEach) {
    HeadlessGame g;
    // The game has already started once in its constructor, so these calls run on top of existing
    // screens. Each must replace what it finds, or the child counts below would grow.
    gameMain(g.game());
    gameMain(g.game());
    auto sg = g.game().sg.lock();
    auto tg = g.game().tg.lock();
    ASSERT_TRUE(sg && tg);
    EXPECT_EQ(sg->numChildren(), 1u);
    EXPECT_EQ(tg->numChildren(), 1u);
    auto mg = g.game().mg.group.lock();
    ASSERT_TRUE(mg);
    EXPECT_EQ(mg->numChildren(), 1u);
    EXPECT_FALSE(g.game().mg.main.expired());
}

TEST(Startup, TopBarIsStretchedOnScreensThatAreNotTall) {
    HeadlessOptions o;
    o.device = "iphone4";
    HeadlessGame g(o);
    auto bar = g.game().mg.bar.lock();
    ASSERT_TRUE(bar);
    // The expected factor is 568 / 480, about 1.18.
    EXPECT_DOUBLE_EQ(bar->yScale, 568.0 / 480.0);
}

TEST(LaunchSplash, SwallowsTouchesThenFadesAndGoes) {
    HeadlessGame g;
    Node* splash = g.find("launchsplash");
    ASSERT_NE(splash, nullptr);
    // Everything under it is out of reach while it stands.
    auto hits = g.game().stage().hitTest(160, 284);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front()->parent(), splash);
    g.wait(100);
    EXPECT_DOUBLE_EQ(splash->alpha, 1.0);
    g.wait(250);
    EXPECT_GT(splash->alpha, 0.0);
    EXPECT_LT(splash->alpha, 1.0);
    // The checks fall at 100 ms (fully opaque), 350 ms (partly faded) and 650 ms (gone). The last
    // one looks the node up by name, because the raw splash pointer may dangle once the node has
    // been removed.
    g.wait(300);
    EXPECT_EQ(g.find("launchsplash"), nullptr);
}

TEST(LaunchSplash, TestLabelStaysOnTopAndIgnoresTouches) {
    HeadlessGame g;
    g.wait(1000);
    Node* label = g.find("testlabel");
    ASSERT_NE(label, nullptr);
    // Later children lie above earlier ones, so being last in the root means being on top. The
    // wait of one second lets the splash go first.
    EXPECT_EQ(g.game().stage().root().children().back().get(), label);
    EXPECT_DOUBLE_EQ(label->alpha, 0.4);
    EXPECT_EQ(label->tint, Color::rgb(255, 0, 0));
    EXPECT_NEAR(label->contentBounds().y, 0, 1e-9);
    EXPECT_NEAR(label->contentBounds().x + label->contentBounds().w / 2, 160, 1e-9);
    // Without a listener the label cannot take a touch, so controls beneath it stay reachable.
    EXPECT_FALSE(label->hasTouchListener());
}

}  // namespace
}  // namespace kb
