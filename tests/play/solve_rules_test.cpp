#include "play/solve_rules.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/kill_snapshot.h"
#include "storage/log_capture.h"
#include "storage/player_store_fixture.h"

namespace kb {
namespace {

using testing::snapshotBoxFiles;

// Level ends at 15 and 30 paying one reveal and one bomb; ranks 1 and 2 start at 10 and 20;
// shares pay 2.
Options rulesOptions() {
    Options options;
    OptionsTables& o = options.startUpTables();
    o.levels["arcade"] = {15, 30};
    o.rankLevels = {{1, 10}, {2, 20}};
    o.levelBonuses = {{1, 0, 0}, {0, 1, 0}};
    o.levelBonusStandard = {0, 0, 1};
    o.fbShareRankBonusCoinsAmount = 2;
    o.fbShareLevelCoinsAmount = 3;
    o.storyObjectHost = "https://stories.example";
    return options;
}

SolvedPuzzle puzzleAt(int number) {
    SolvedPuzzle p;
    p.number = p.level = number;
    p.categoryLength = 199;
    return p;
}

// The stock and positions a player (or the next start) would find.
struct Found {
    std::int64_t score, completed, bonusPosition, reveals, bombs, coins;
    bool operator==(const Found&) const = default;
};

std::string describe(const Found& f) {
    return "score " + std::to_string(f.score) + " completed " + std::to_string(f.completed) +
           " bonus position " + std::to_string(f.bonusPosition) + " reveals " +
           std::to_string(f.reveals) + " bombs " + std::to_string(f.bombs) + " coins " +
           std::to_string(f.coins);
}

Found found(const PlayerStore& db) {
    return {db.getScore("arcade"),
            db.getCompletedScore("arcade"),
            db.getBonusCompletedScore("arcade"),
            db.getReveals(),
            db.getBombs(),
            db.getCoins()};
}

class SolveRulesTest : public testing::PlayerStoreFixture {
  protected:
    // Puts the stored positions where the category flow would have them before the solve.
    PlayerStore& at(int position, int bonusPosition) {
        PlayerStore& db = fresh();
        db.updateScore("arcade", position);
        db.updateCompletedScore("arcade", position);
        db.updateBonusCompletedScore("arcade", bonusPosition);
        db.unlock("clue_arcade");
        db.unlock("extraclue_arcade");
        forget();
        return db;
    }
    // A first start on an empty documents directory.
    PlayerStore& fresh() {
        store.reset();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        PlayerStore& db = open();
        forget();
        return db;
    }
    Options options = rulesOptions();
};

TEST_F(SolveRulesTest, StoresTheNextPositionAndPaysADueLevelBonusSilently) {
    struct Case {
        const char* what;
        int number;
        int bonusPositionBefore;
        bool willRankUp;
        bool categoryIsComplete;
        Found after;  // from 3 reveals, 2 bombs, 100 coins
        bool paid;
    };
    const std::vector<Case> cases = {
        {"one before a level end", 14, 14, false, false, {15, 15, 15, 3, 2, 100}, false},
        {"first level end", 15, 15, false, false, {16, 16, 16, 4, 2, 100}, true},
        {"second level end", 30, 30, false, false, {31, 31, 31, 3, 3, 100}, true},
        {"level end reached in another language",
         15,
         16,
         false,
         false,
         {16, 16, 16, 3, 2, 100},
         false},
        {"level end with a rank-up", 15, 15, true, false, {16, 16, 16, 3, 2, 100}, false},
        {"level end complete before", 15, 15, false, true, {16, 16, 16, 3, 2, 100}, false},
        {"past the last level end", 196, 196, false, false, {197, 197, 197, 3, 2, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerStore& db = at(c.number, c.bonusPositionBefore);
        SolvedPuzzle puzzle = puzzleAt(c.number);
        puzzle.willRankUp = c.willRankUp;
        puzzle.categoryIsComplete = c.categoryIsComplete;
        const SolveResult result = solvePuzzle(&db, options, puzzle, {});
        EXPECT_EQ(result.next, c.number + 1);
        EXPECT_TRUE(result.stored);
        EXPECT_EQ(result.paidLevelBonus.has_value(), c.paid);
        EXPECT_EQ(found(db), c.after) << describe(found(db));
        EXPECT_TRUE(popups.empty()) << popups.front();
        EXPECT_FALSE(db.isUnlocked("clue_arcade"));
        EXPECT_FALSE(db.isUnlocked("extraclue_arcade"));
        // The next start reads back the same, and a second solve of the same position (a
        // replay after a restart of the category) pays nothing more.
        EXPECT_EQ(found(open()), c.after);
        solvePuzzle(store.get(), options, puzzle, {});
        EXPECT_EQ(found(*store), c.after) << "paid twice: " << describe(found(*store));
    }
}

// A kill can come at any instant. Whatever the files hold at each moment the store calls out
// during a level-end solve must be the puzzle unsolved or the puzzle solved with its bonus:
// never the new position without the bonus (lost for good) nor the bonus without the new
// bonus position (paid again on the replay).
TEST_F(SolveRulesTest, AKillDuringALevelEndSolveLeavesItWholeOrUntouched) {
    PlayerStore& db = at(15, 15);
    const Found before = found(db);
    const Found solved{16, 16, 16, 4, 2, 100};
    int kills = 0;
    std::vector<std::filesystem::path> snapshots;
    auto killHere = [&] {
        snapshots.push_back(dir / ("kill-" + std::to_string(++kills)));
        snapshotBoxFiles(dir.path(), "snd", snapshots.back());
    };
    PlayerStoreHooks& hooks = db.hooks();
    hooks.trackEvent = [&](const std::string&, const std::string&) { killHere(); };
    hooks.refreshRevealAmount = [&](std::int64_t) { killHere(); };
    hooks.setReveals = killHere;
    solvePuzzle(&db, options, puzzleAt(15), {});
    killHere();
    ASSERT_GE(kills, 4);

    for (const auto& snapshot : snapshots) {
        PlayerStoreConfig config;
        config.documentsDir = snapshot;
        PlayerStore next(config);
        const Found f = found(next);
        EXPECT_TRUE(f == before || f == solved) << snapshot.filename() << ": " << describe(f);
    }
    EXPECT_EQ(found(db), solved);
}

// The disk refusing the solve refuses all of it: the game plays on with the whole change in
// memory, and the next write that gets through stores all of it.
TEST_F(SolveRulesTest, ARefusedSolveIsKeptWholeUntilTheDiskTakesIt) {
    PlayerStore& db = at(15, 15);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "snd").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        testing::LogCapture log;
        EXPECT_FALSE(solvePuzzle(&db, options, puzzleAt(15), {}).stored);
    }
    EXPECT_EQ(found(db), (Found{16, 16, 16, 4, 2, 100}));
    {
        PlayerStoreConfig config;
        config.documentsDir = dir / "disk";
        snapshotBoxFiles(dir.path(), "snd", config.documentsDir);
        EXPECT_EQ(found(PlayerStore(config)), (Found{15, 15, 15, 3, 2, 100}));
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    db.changeCoins(1, true);
    EXPECT_EQ(found(open()), (Found{16, 16, 16, 4, 2, 101}));
}

// What goes to the social network: nothing unless logged in; then the score at once and the
// stories later, the rank story with the rank the stored position reaches.
TEST_F(SolveRulesTest, PostsTheScoreAndTheStoriesOnlyWhenLoggedIn) {
    struct Later {
        double ms;
        std::function<void()> fn;
    };
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
        PlayerStore& db = at(9, 9);
        std::vector<std::string> posted;
        std::vector<Later> pending;
        SolvePosts posts;
        posts.loggedIn = loggedIn;
        posts.postScore = [&](int score) { posted.push_back("score " + std::to_string(score)); };
        posts.postStory = [&](const std::string& action, const std::string& parameter,
                              const std::string& url) {
            posted.push_back(action + " " + parameter + "=" + url);
        };
        posts.later = [&](double ms, std::function<void()> fn) {
            pending.push_back({ms, std::move(fn)});
        };
        SolvedPuzzle puzzle = puzzleAt(9);
        puzzle.willRankUp = true;
        solvePuzzle(&db, options, puzzle, posts);
        if (!loggedIn) {
            EXPECT_TRUE(posted.empty());
            EXPECT_TRUE(pending.empty());
            continue;
        }
        EXPECT_EQ(posted, std::vector<std::string>{"score 10"});
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(pending[0].ms, 100);
        EXPECT_EQ(pending[1].ms, 1000);
        for (auto& p : pending) p.fn();
        EXPECT_EQ(posted[1],
                  "solve question=https://stories.example/apps/mirrowix/index.php?o=question&i=9");
        EXPECT_EQ(posted[2],
                  "reach rank=https://stories.example/apps/mirrowix/index.php?o=rank&i=1");
    }
}

TEST_F(SolveRulesTest, ShareRewardIsPaidInRevealsOrCoinsWithThePopup) {
    struct Case {
        ShareKind kind;
        bool usesReveals;
        std::vector<std::string> popups;
        std::int64_t reveals, coins;
    };
    const std::vector<Case> cases = {
        {ShareKind::rank, true, {"reveal 2"}, 5, 100},
        {ShareKind::score, true, {"reveal 3"}, 6, 100},
        {ShareKind::score, false, {"coins 3"}, 3, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(shareKindName(c.kind)) +
                     (c.usesReveals ? " in reveals" : " in coins"));
        PlayerStore& db = fresh();
        options.startUpTables().usesReveals = c.usesReveals;
        payShareReward(db, options, shareRewardAmount(options, c.kind));
        EXPECT_EQ(popups, c.popups);
        EXPECT_EQ(db.getReveals(), c.reveals);
        EXPECT_EQ(db.getCoins(), c.coins);
    }
    // A reward table that pays nothing credits nothing and shows nothing.
    PlayerStore& db = fresh();
    payShareReward(db, options, 0);
    payShareReward(db, options, -4);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(db.getReveals(), 3);
}

}  // namespace
}  // namespace kb
