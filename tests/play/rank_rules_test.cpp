#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "core/game.h"
#include "core/options.h"
#include "helpers/headless_game.h"
#include "play/rank_rules.h"
#include "storage/player_store.h"

namespace kb {
namespace {

std::map<int, int> shippedRankLevels() {
    Options o;
    fillOptions(o, false, DeviceProfile{}, BuildSettings{});
    return o.tables().rankLevels;
}

struct RankCase {
    int puzzle;
    int rank, level, span, left, fill, nextAt;
};

TEST(RankValuesTest, WorkedValuesAndRankEdges) {
    const std::map<int, int> levels = shippedRankLevels();
    ASSERT_EQ(levels.size(), 20u);
    const RankCase cases[] = {
        // The worked values.
        {1, 0, 1, 9, 9, 11, 10},
        {9, 0, 9, 9, 1, 100, 10},
        {10, 1, 1, 10, 10, 10, 20},
        {57, 5, 8, 10, 3, 80, 60},
        {120, 10, 21, 50, 30, 42, 150},
        // Where the spans change: last of ten-wide, first of fifty-wide, first of hundred-wide.
        {99, 9, 10, 10, 1, 100, 100},
        {100, 10, 1, 50, 50, 2, 150},
        {400, 16, 1, 100, 100, 1, 500},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE("puzzle " + std::to_string(c.puzzle));
        const RankValues v = computeRankValues(levels, c.puzzle, 199);
        EXPECT_EQ(v.currentRank, c.rank);
        EXPECT_EQ(v.currentLevel, c.level);
        EXPECT_EQ(v.nextLevelNeeded, c.span);
        EXPECT_EQ(v.totalLevels, c.span);
        EXPECT_EQ(v.levelsNeeded, c.left);
        EXPECT_EQ(v.rankBarScale, c.fill);
        EXPECT_EQ(v.nextObjectNoNeeded, c.nextAt);
        EXPECT_EQ(v.currentObjectNo, c.puzzle);
        EXPECT_EQ(v.totalObjectsNo, 199);
    }
}

TEST(RankValuesTest, LastPuzzlesOfTheShippedCatalogue) {
    const std::map<int, int> levels = shippedRankLevels();
    // 199 is the 49th puzzle of rank 11 (150..199); 200 (all solved) starts rank 12.
    RankValues v = computeRankValues(levels, 199, 199);
    EXPECT_EQ(v.currentRank, 11);
    EXPECT_EQ(v.currentLevel, 50);
    EXPECT_EQ(v.levelsNeeded, 1);
    EXPECT_EQ(v.shownObjectNo, 199);
    v = computeRankValues(levels, 200, 199);
    EXPECT_EQ(v.currentRank, 12);
    EXPECT_EQ(v.currentLevel, 1);
    // All solved: the number shown stays on the last puzzle, the rank moves on.
    EXPECT_EQ(v.currentObjectNo, 200);
    EXPECT_EQ(v.shownObjectNo, 199);
    // Without a catalogue there is no last puzzle to stop at.
    EXPECT_EQ(computeRankValues(levels, 5, 0).shownObjectNo, 5);
}

TEST(RankValuesTest, ScoreBelowOneCountsAsOne) {
    const RankValues v = computeRankValues(shippedRankLevels(), 0, 199);
    EXPECT_EQ(v.currentObjectNo, 1);
    EXPECT_EQ(v.currentRank, 0);
    EXPECT_EQ(v.rankBarScale, 11);
}

TEST(RankValuesTest, TopRankWithNothingBeyondItNeverDividesByZero) {
    // A catalogue of exactly 800 puzzles: at 800 the top rank spans nothing.
    const RankValues v = computeRankValues(shippedRankLevels(), 800, 800);
    EXPECT_EQ(v.currentRank, 20);
    EXPECT_EQ(v.currentLevel, 1);
    EXPECT_GE(v.totalLevels, 1);
    EXPECT_EQ(v.rankBarScale, 100);
    EXPECT_EQ(v.levelsNeeded, v.totalLevels - v.currentLevel + 1);
    // A larger catalogue gives the top rank a real span.
    const RankValues w = computeRankValues(shippedRankLevels(), 850, 1000);
    EXPECT_EQ(w.currentRank, 20);
    EXPECT_EQ(w.totalLevels, 200);
    EXPECT_EQ(w.currentLevel, 51);
    EXPECT_EQ(w.rankBarScale, 25);
}

// The values a screen reads are the stored score's at the moment it asks: nothing in between (a
// bar that was not redrawn, another category shown before) can leave them behind.
TEST(RankValuesTest, TheValuesFollowTheStoredScoreOfTheCategoryAskedFor) {
    test::HeadlessGame hg;
    Game& g = hg.game();
    ASSERT_TRUE(g.db && g.catalogue);
    const std::string category = g.catalogue->contentMaster.begin()->first;
    const int puzzles = static_cast<int>(g.catalogue->contentMaster[category].size());
    g.db->updateScore(category, 9);
    RankValues v = rankValuesFor(g, category);
    EXPECT_EQ(v.currentRank, 0);
    EXPECT_EQ(v.levelsNeeded, 1);
    EXPECT_EQ(v.totalObjectsNo, puzzles);
    g.db->updateScore(category, 57);
    v = rankValuesFor(g, category);
    EXPECT_EQ(v.currentRank, 5);
    EXPECT_EQ(v.levelsNeeded, 3);
    g.options.currentCategory = category;
    EXPECT_EQ(currentRankValues(g).currentRank, 5);
    // A category the catalogue lacks has no puzzles and no stored progress.
    g.options.currentCategory = "elsewhere";
    EXPECT_EQ(currentRankValues(g).totalObjectsNo, 0);
    EXPECT_EQ(currentRankValues(g).currentObjectNo, 1);
}

}  // namespace
}  // namespace kb
