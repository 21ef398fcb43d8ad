#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kb {

// What the command line asked for.
struct CommandLine {
    bool help = false;
    bool headless = false;
    std::optional<std::string> script;  // "-" for standard input
    std::optional<std::string> dataDir;
    std::string device = "iphone5";
    std::optional<std::string> osVersion;
    std::optional<std::string> locale;
    std::optional<long long> clock;
    std::optional<std::string> settings;
    std::optional<std::string> eventsOut, soundsOut, urlsOut, requestsOut;
    std::optional<std::string> assets;
    bool bench = false;
    bool benchStartup = false;
    std::string benchStill;  // --still menu|question: the windowed game left still there
    int frames = 3000;
    int warmup = 60;
    std::vector<std::string> tool;        // --tool NAME [ARGS…], test flavour only
    std::vector<std::string> launchArgs;  // everything after "--"
};

// The latest wall clock --clock accepts: the last second of the year 9999, far enough from
// the end of a 64-bit count that the game's clock arithmetic never overflows.
inline constexpr long long kMaxClockSeconds = 253402300799;

// Parses argv; on a bad command line (an unknown option, a missing value, a number out of its
// range) returns nullopt and sets `error`.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& error);
// The --help text.
std::string usage(bool releaseBuild);

}  // namespace kb
