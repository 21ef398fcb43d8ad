#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Host names, store ids and service keys of this build. They come from the shipped file
// "build-settings.json" in the asset directory, can be overridden by another file (tests,
// other builds) and by KELLABY_SETTING_<NAME> environment variables. No secret is among them:
// every social call carries the player's own access token, so the game has no app token to
// read, keep or send.
struct BuildSettings {
    std::map<std::string, std::string> values;

    // The setting's value, or `fallback` when it is absent.
    std::string get(const std::string& key, const std::string& fallback = "") const;
};

// Merges one settings text into `into`: a JSON object whose every value is a text. Returns
// false, with `error` saying what is wrong and `into` unchanged, for anything else.
bool mergeBuildSettings(BuildSettings& into, std::string_view json, std::string& error);

// Loads the shipped file (a missing one is logged and leaves the built-in defaults), then
// `overrideFile` when given, then the KELLABY_SETTING_<NAME> variables. Returns nothing, with
// `error` naming the file or variable and the fault, when a file that exists is not a JSON
// object of texts, `overrideFile` cannot be read, or a value is unusable (an empty
// storeScrambleKey would hide every stored number).
std::optional<BuildSettings> loadBuildSettings(const std::string& assetDir,
                                               const std::optional<std::string>& overrideFile,
                                               std::string& error);

}  // namespace kb
