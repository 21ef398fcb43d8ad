/*
 * Keeps log lines in memory for a test to search; the sink it installs points back at the object,
 * so the sink lasts exactly as long as the object does.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace kb::testing {

// Collects every log line written while it lives, then gives stderr back.
class LogCapture {
  public:
    LogCapture() {
        setLogSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~LogCapture() { setLogSink({}); }
    // A copy's destructor would remove the sink while the first object still collects.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view part) const {
        for (const auto& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

  private:
    std::vector<std::string> lines_;
};

}  // namespace kb::testing
