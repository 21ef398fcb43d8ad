/*
 * Collects the named text settings of a build into one map, layer by layer: shipped file, override
 * file, environment. A later layer replaces only the names it mentions. Files pass through
 * mergeFile() and mergeBuildSettings(), while environment entries are written directly, but both
 * use the same value check. The first error ends loading without a result.
 */
#include "core/build_settings.h"

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "platform/log.h"

extern char** environ;  // POSIX: the process environment

namespace kb {

// A setting that is present but empty is returned as empty; the fallback serves absent names only.
std::string BuildSettings::get(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

namespace {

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
        // The merge reports only the reason, so the path is put in front here, as in: x.json: not
        // a JSON object.
        error = path + ": " + error;
        return false;
    }
    return true;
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
    // Changes go into a copy that replaces the original only after the last entry has passed, so a
    // bad third entry also discards the first two.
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
    // The environment array ends with a null pointer, and the array itself may be null.
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        const std::string prefix = "KELLABY_SETTING_";
        if (kv.rfind(prefix, 0) != 0) continue;
        // The first equals sign ends the name, so a value may contain more of them. For
        // "KELLABY_SETTING_host=a=b" the prefix is 16 long and the sign is at 20, giving the name
        // "host" and the value "a=b". The name's case is kept and must match the key exactly.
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
    return s;
}

}  // namespace kb
