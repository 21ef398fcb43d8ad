#include "core/build_settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/log.h"

extern char** environ;  // POSIX: the process environment

namespace kb {

std::string BuildSettings::get(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

namespace {

std::string trimmed(std::string t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return t.substr(i);
}

// A value the game cannot work with. Every stored number is checked against the scrambling
// key, so an empty key would make the whole store read as fresh and the next change overwrite it.
bool usableValue(const std::string& name, const std::string& value, std::string& error) {
    if (name == "storeScrambleKey" && value.empty()) {
        error = "storeScrambleKey must not be empty";
        return false;
    }
    return true;
}

bool mergeFile(BuildSettings& s, const std::string& path, bool required, std::string& error) {
    const auto text = readWholeFile(path);
    if (!text) {
        if (!required) {
            logLine("settings: no " + path + "; the built-in defaults apply");
            return true;
        }
        error = "cannot read " + path;
        return false;
    }
    if (!mergeBuildSettings(s, *text, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The token file's text, trimmed; empty when there is none or it cannot be read (a loop of
// links, a directory, no permission). Only a regular file is read, so a device or a pipe
// cannot stall the start.
std::string readTokenFile(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    return trimmed(readWholeFile(file).value_or(""));
}

std::string tokenFilePath() {
    if (const char* f = std::getenv("KELLABY_FB_APP_TOKEN_FILE"); f && *f) return f;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/kellaby/fb-app-token";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.config/kellaby/fb-app-token";
    return {};
}

}  // namespace

bool mergeBuildSettings(BuildSettings& into, std::string_view json, std::string& error) {
    const auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!parsed.is_object()) {
        error = "not a JSON object";
        return false;
    }
    std::map<std::string, std::string> merged = into.values;
    for (const auto& [name, value] : parsed.items()) {
        if (!value.is_string()) {
            error = "\"" + name + "\" must be a text, not " + value.type_name();
            return false;
        }
        std::string text = value.get<std::string>();
        if (!usableValue(name, text, error)) return false;
        merged[name] = std::move(text);
    }
    into.values = std::move(merged);
    return true;
}

std::optional<BuildSettings> loadBuildSettings(const std::string& assetDir,
                                               const std::optional<std::string>& overrideFile,
                                               std::string& error) {
    BuildSettings s;
    if (!mergeFile(s, assetDir + "/build-settings.json", false, error)) return std::nullopt;
    if (overrideFile && !mergeFile(s, *overrideFile, true, error)) return std::nullopt;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        const std::string prefix = "KELLABY_SETTING_";
        if (kv.rfind(prefix, 0) != 0) continue;
        auto eq = kv.find('=');
        if (eq == std::string::npos) continue;
        std::string name = kv.substr(prefix.size(), eq - prefix.size());
        std::string value = kv.substr(eq + 1);
        if (!usableValue(name, value, error)) {
            error = prefix + name + ": " + error;
            return std::nullopt;
        }
        s.values[std::move(name)] = std::move(value);
    }
    if (const char* t = std::getenv("KELLABY_FB_APP_TOKEN"); t && *t) {
        s.fbAppToken = t;
    } else if (const std::string file = tokenFilePath(); !file.empty()) {
        s.fbAppToken = readTokenFile(file);
    }
    return s;
}

}  // namespace kb
