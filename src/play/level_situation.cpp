/*
 * Classifies a level by the first level end that is not below it.
 */
#include "play/level_situation.h"

#include <cstddef>

namespace kb {

LevelSituation levelSituation(const std::vector<int>& levelEnds, int level) {
    LevelSituation s;
    for (std::size_t i = 0; i < levelEnds.size(); ++i) {
        const int end = levelEnds[i];
        // With ends 10 and 25, level 12 skips 10 and gets nextEnd 25, stepsLeft 13.
        if (end < level) continue;
        if (end == level) {
            s.kind = LevelSituation::Kind::levelEnd;
            s.n = static_cast<int>(i) + 1;
        } else {
            s.kind = LevelSituation::Kind::beforeLevelEnd;
            s.nextEnd = end;
            s.stepsLeft = end - level;
        }
        return s;
    }
    return s;
}

}  // namespace kb
