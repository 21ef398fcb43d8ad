#pragma once

// Where a solved position stands towards the level ends of its category.

#include <vector>

namespace kb {

struct LevelSituation {
    enum class Kind { levelEnd, beforeLevelEnd, pastLastLevelEnd };
    Kind kind = Kind::pastLastLevelEnd;
    int n = 0;          // level end: which one (1 for the first entry)
    int nextEnd = 0;    // before a level end: the next one
    int stepsLeft = 0;  // before a level end: nextEnd − level
};

// Walks the ascending list of level ends: the first entry not below `level` decides. An empty
// list, or one that ends below `level`, gives pastLastLevelEnd.
LevelSituation levelSituation(const std::vector<int>& levelEnds, int level);

}  // namespace kb
