#include "core/build_settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.h"

extern char** environ;  // POSIX: the process environment

namespace kb {

std::string BuildSettings::get(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

namespace {
bool mergeFile(BuildSettings& s, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        logLine("settings: cannot read " + path);
        return false;
    }
    try {
        auto j = nlohmann::json::parse(in);
        if (!j.is_object()) throw std::runtime_error("not an object");
        for (auto& [k, v] : j.items()) {
            if (v.is_string())
                s.values[k] = v.get<std::string>();
            else if (v.is_number() || v.is_boolean())
                s.values[k] = v.dump();
        }
        return true;
    } catch (const std::exception& e) {
        logLine("settings: ignoring broken " + path + ": " + e.what());
        return false;
    }
}

std::string trimmed(std::string t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return t.substr(i);
}
}  // namespace

BuildSettings loadBuildSettings(const std::string& assetDir,
                                const std::optional<std::string>& overrideFile) {
    BuildSettings s;
    mergeFile(s, assetDir + "/build-settings.json");
    if (overrideFile) mergeFile(s, *overrideFile);
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        const std::string prefix = "KELLABY_SETTING_";
        if (kv.rfind(prefix, 0) != 0) continue;
        auto eq = kv.find('=');
        if (eq == std::string::npos) continue;
        s.values[kv.substr(prefix.size(), eq - prefix.size())] = kv.substr(eq + 1);
    }
    if (const char* t = std::getenv("KELLABY_FB_APP_TOKEN"); t && *t) {
        s.fbAppToken = t;
    } else {
        std::string file;
        if (const char* f = std::getenv("KELLABY_FB_APP_TOKEN_FILE"); f && *f) {
            file = f;
        } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
            file = std::string(x) + "/kellaby/fb-app-token";
        } else if (const char* h = std::getenv("HOME"); h && *h) {
            file = std::string(h) + "/.config/kellaby/fb-app-token";
        }
        if (!file.empty() && std::filesystem::exists(file)) {
            std::ifstream in(file);
            std::stringstream ss;
            ss << in.rdbuf();
            s.fbAppToken = trimmed(ss.str());
        }
    }
    return s;
}

}  // namespace kb
