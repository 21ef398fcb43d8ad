#pragma once

#include <map>
#include <optional>
#include <string>

namespace kb {

// Host names, store ids and service keys of this build. They come from the shipped file
// "build-settings.json" in the asset directory, can be overridden by another file (tests,
// other builds) and by KELLABY_SETTING_<NAME> environment variables. The social app token is
// a secret: it is read only from the environment or a file outside the repository, and it is
// never logged or written anywhere.
struct BuildSettings {
    std::map<std::string, std::string> values;
    std::string fbAppToken;  // the secret; empty when none was supplied

    // The setting's value, or `fallback` when it is absent.
    std::string get(const std::string& key, const std::string& fallback = "") const;
};

// Loads the shipped file, then `overrideFile` when given; a broken file is logged and
// skipped. Token: KELLABY_FB_APP_TOKEN, else the file named by KELLABY_FB_APP_TOKEN_FILE,
// else "$XDG_CONFIG_HOME/kellaby/fb-app-token" (default ~/.config).
BuildSettings loadBuildSettings(const std::string& assetDir,
                                const std::optional<std::string>& overrideFile);

}  // namespace kb
