/*
 * Passes each log line to a replaceable sink, or to stderr with a newline added while none is set.
 */
#include "platform/log.h"

#include <cstdio>
#include <string>

namespace kb {

namespace {
std::function<void(std::string_view)>& sinkSlot() {
    // Built on first use, so logging works even during another file's static initialisation.
    static std::function<void(std::string_view)> sink;
    return sink;
}
}  // namespace

void logLine(std::string_view line) {
    auto& sink = sinkSlot();
    if (sink) {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void setLogSink(std::function<void(std::string_view)> sink) {
    sinkSlot() = std::move(sink);
}

}  // namespace kb
