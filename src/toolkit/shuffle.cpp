#include "toolkit/shuffle.h"

namespace kb {

bool reportMissingShuffleList(Game& game) {
    game.print("table.shuffle() expected a table, got nil");
    return false;
}

}  // namespace kb
