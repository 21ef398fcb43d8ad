/*
 * Turns a stored score into rank, level and meter values. The score of a category is read as the
 * number of the puzzle to play next and goes, with the category's size and the rank table, into
 * one pure function. That function finds the rank first, because level, span and meter fill are
 * all measured from the rank's starting number.
 */
#include "play/rank_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/catalogue.h"
#include "core/game.h"
#include "storage/player_store.h"

namespace kb {

namespace {

int puzzlesIn(Game& game, const std::string& category) {
    if (!game.catalogue) return 0;
    auto it = game.catalogue->contentMaster.find(category);
    return it == game.catalogue->contentMaster.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace

RankValues computeRankValues(const std::map<int, int>& rankLevels, int currentObjectNo,
                             int totalObjectsNo) {
    RankValues v;
    v.totalObjectsNo = totalObjectsNo;
    v.currentObjectNo = std::max(1, currentObjectNo);
    // An unknown category has a total of 0; capping by that would show puzzle 0.
    v.shownObjectNo =
        totalObjectsNo > 0 ? std::min(v.currentObjectNo, totalObjectsNo) : v.currentObjectNo;
    // A rank missing from the table counts as starting at 1, so a gap in the numbering doesn't
    // stop the climb below.
    auto threshold = [&](int rank) {
        if (rank == 0) return 1;
        auto it = rankLevels.find(rank);
        return it == rankLevels.end() ? 1 : it->second;
    };
    int top = 0;
    for (const auto& [rank, start] : rankLevels) top = std::max(top, rank);
    // The highest rank whose threshold the puzzle number has reached.
    for (int i = 1; i <= top; ++i) {
        if (threshold(i) > v.currentObjectNo) break;
        v.currentRank = i;
    }
    // With rank 1 starting at 5 and rank 2 at 12, puzzle 7 is level 3 of 7: 5 levels are left,
    // counting this one, and the meter shows 42.
    v.currentLevel = v.currentObjectNo - threshold(v.currentRank) + 1;
    int span;
    if (v.currentRank < top) {
        v.nextObjectNoNeeded = threshold(v.currentRank + 1);
        span = threshold(v.currentRank + 1) - threshold(v.currentRank);
    } else {
        v.nextObjectNoNeeded = totalObjectsNo;
        span = totalObjectsNo - threshold(v.currentRank);
    }
    // A top rank with nothing beyond its threshold would divide by zero: show it as full.
    if (span < 1) span = std::max(1, v.currentLevel);
    v.nextLevelNeeded = v.totalLevels = span;
    v.levelsNeeded = span - v.currentLevel + 1;
    v.rankBarScale = static_cast<int>(std::floor(100.0 * v.currentLevel / span));
    return v;
}

RankValues rankValuesFor(Game& game, const std::string& category) {
    // The cap is applied while the score is still 64 bits wide, so the cast to int can't overflow
    // on a huge value.
    const int score =
        game.db ? static_cast<int>(std::min<std::int64_t>(game.db->getScore(category), 1'000'000))
                : 1;
    return computeRankValues(game.options.tables().rankLevels, score, puzzlesIn(game, category));
}

RankValues currentRankValues(Game& game) {
    return rankValuesFor(game, game.options.currentCategory);
}

}  // namespace kb
