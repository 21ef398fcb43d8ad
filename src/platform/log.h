#pragma once

#include <functional>
#include <string_view>

namespace kb {

// Writes one line to the debug log (stderr unless redirected). Safe to call from anywhere on
// the event thread; never throws.
void logLine(std::string_view line);

// Replaces where log lines go (the release build silences them; tests capture them).
// Passing an empty function restores stderr.
void setLogSink(std::function<void(std::string_view)> sink);

}  // namespace kb
