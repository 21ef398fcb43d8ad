#pragma once

// A small asset folder for start-up: the shipped pictures, fonts, texts and sounds (linked),
// with a content folder of its own holding one category of two puzzles in every language.
// Tests break one of its files to show what the game makes of that.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "content/lang.h"

namespace kb::test {

// File name under content/ → contents.
using ContentFiles = std::map<std::string, std::string>;

inline ContentFiles tinyContent() {
    ContentFiles files;
    files["catalogue.json"] = R"({"contentMaster": {"arcade": ["arcade_a", "arcade_b"]},
        "contentCredits": {"arcade_a": [{"name": "Ann ", "site": "A"}, {"name": "Bo ", "site": "B"}]}})";
    for (const std::string& code : languageList()) {
        files["words_" + code + ".json"] =
            R"({"arcade_a": {"word": "apple", "letters": "abcdefghijklmnopqrst"},
                "arcade_b": {"word": "bee", "letters": "abcdefghijklmnopqrst"}})";
    }
    return files;
}

// Fills `dir` as an asset folder: every shipped entry but content/ linked, and content/ written
// from `files` (a file given as nothing is left out).
inline void writeAssetFolder(const std::filesystem::path& dir,
                             const std::map<std::string, std::optional<std::string>>& files) {
    const std::filesystem::path shipped = KELLABY_ASSETS_DIR;
    std::filesystem::create_directories(dir / "content");
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        if (entry.path().filename() == "content") continue;
        std::filesystem::create_symlink(entry.path(), dir / entry.path().filename());
    }
    for (const auto& [name, contents] : files) {
        if (contents) std::ofstream(dir / "content" / name, std::ios::binary) << *contents;
    }
}

inline std::map<std::string, std::optional<std::string>> withChange(
    const std::string& file, std::optional<std::string> contents) {
    std::map<std::string, std::optional<std::string>> files;
    for (const auto& [name, text] : tinyContent()) files[name] = text;
    files[file] = std::move(contents);
    return files;
}

}  // namespace kb::test
