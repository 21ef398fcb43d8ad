/*
 * Swaps the log's sink for one that discards every line.
 */
#include "fuzz_check.h"
#include "platform/log.h"

namespace kb {

void silenceLogForFuzzing() {
    setLogSink([](std::string_view) {});
}

}  // namespace kb
