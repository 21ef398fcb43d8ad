#include "toolkit/sparkles.h"

#include "frame/game.h"

namespace kb {

NodePtr createSparkePop(Game&, const SparkePopOptions&) {
    return newGroup();
}
NodePtr createSparkleGroup(Game&, const SparkleGroupOptions&) {
    return newGroup();
}
NodePtr createSparkleSwipe(Game&, const SparkleSwipeOptions&) {
    return newGroup();
}

}  // namespace kb
