#pragma once

// The player's rank in a category: which of the ranks the stored progress has reached, how far
// into it the player is and how many puzzles are left to the next one. Rules only: the top bar,
// the question screen and the win panel show what these compute, and nothing caches them.

#include <map>
#include <string>

namespace kb {

struct Game;

// Rank and position computed from the stored progress of a category.
struct RankValues {
    int totalObjectsNo = 0;      // puzzles in the category
    int currentObjectNo = 1;     // next unsolved puzzle (never below 1)
    int currentRank = 0;         // 0..20
    int currentLevel = 1;        // position within the rank, from 1
    int nextObjectNoNeeded = 0;  // puzzle number where the next rank starts
    int nextLevelNeeded = 0;     // puzzles the current rank spans
    int totalLevels = 0;         // the same span
    int levelsNeeded = 0;        // puzzles left until the next rank, counting the current one
    int rankBarScale = 0;        // meter fill in whole percent
    // The puzzle number the bar shows: once all are solved it stays on the last puzzle, so it
    // never reads one more than the category holds.
    int shownObjectNo = 1;
};

// Pure rank computation. `rankLevels` maps rank i >= 1 to the puzzle number it starts at (rank
// 0 starts at 1). A top rank whose span would be empty or negative is shown as full (span 1).
RankValues computeRankValues(const std::map<int, int>& rankLevels, int currentObjectNo,
                             int totalObjectsNo);

// The rank values of `category` from the stored score (the current language's) and the
// catalogue; without a store the player stands at the first puzzle.
RankValues rankValuesFor(Game& game, const std::string& category);
// The same for options.currentCategory.
RankValues currentRankValues(Game& game);

}  // namespace kb
