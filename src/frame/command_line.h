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
    std::optional<std::string> eventsOut, soundsOut, urlsOut;
    std::optional<std::string> assets;
    bool bench = false;
    bool benchStartup = false;
    int frames = 3000;
    int warmup = 60;
    std::vector<std::string> tool;        // --tool NAME [ARGS…], test flavour only
    std::vector<std::string> launchArgs;  // everything after "--"
};

// Parses argv; on a bad command line returns nullopt and sets `error`.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& error);
// The --help text.
std::string usage(bool releaseBuild);

}  // namespace kb
