/*
 * Logs a missing list and returns false for shuffle().
 */
#include "toolkit/shuffle.h"

#include "platform/log.h"

namespace kb {

bool reportMissingShuffleList(Game&) {
    logLine("table.shuffle() expected a table, got nil");
    return false;
}

}  // namespace kb
