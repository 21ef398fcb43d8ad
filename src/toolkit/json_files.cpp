/*
 * Reads whole files and decodes JSON, reporting failure as an empty result and a log line. getJson
 * gets its text from jsonFile unless it is handed the text itself. checkIfFileExists only tries to
 * open the file and reports the outcome as an event, so calling it has a side effect.
 */
#include "toolkit/json_files.h"

#include <fstream>
#include <sstream>

#include "core/game.h"
#include "platform/log.h"
#include "toolkit/analytics.h"

namespace kb {

namespace {

// An absolute name replaces the directory, as the path operator defines.
std::filesystem::path resolve(Game& game, const std::string& name,
                              const std::optional<std::filesystem::path>& directory) {
    return directory.value_or(game.paths.assets) / name;
}

}  // namespace

std::optional<std::string> jsonFile(Game& game, const std::string& name,
                                    const std::optional<std::filesystem::path>& directory) {
    const std::filesystem::path path = resolve(game, name, directory);
    std::error_code ec;
    // Binary mode keeps line endings and every byte as they are on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ec)) {
        logLine("jsonFile: cannot open \"" + path.string() + "\"");
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file gives an empty string, not a missing result; getJson then rejects it, since
    // empty text is no JSON document.
    text << in.rdbuf();
    if (in.bad()) {
        logLine("jsonFile: cannot read \"" + path.string() + "\"");
        return std::nullopt;
    }
    return text.str();
}

std::optional<nlohmann::json> getJson(Game& game, const std::string& source, bool isText) {
    std::optional<std::string> text;
    if (isText) {
        text = source;
    } else {
        text = jsonFile(game, source);
        // jsonFile has already logged the reason.
        if (!text) return std::nullopt;
    }
    // Decoding without exceptions: a broken document reads as no configuration.
    nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
    // The text "null" is valid JSON and comes back as a null value, which callers must tell apart
    // from no result.
    if (value.is_discarded()) {
        logLine(isText ? std::string("getJson: text is not valid JSON")
                       : "getJson: \"" + source + "\" is not valid JSON");
        return std::nullopt;
    }
    return value;
}

bool checkIfFileExists(Game& game, const std::string& name,
                       const std::optional<std::filesystem::path>& directory) {
    const std::filesystem::path path = resolve(game, name, directory);
    std::error_code ec;
    // A directory opens on some systems but is no file to attach or read.
    const bool exists =
        !std::filesystem::is_directory(path, ec) && static_cast<bool>(std::ifstream(path));
    trackEvent(game, exists ? "FileExists" : "FileDoesNOTExist", "filehandling");
    return exists;
}

}  // namespace kb
