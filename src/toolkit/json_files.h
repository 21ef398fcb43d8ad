#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kb {

struct Game;

// The whole content of `name` in `directory` (default: the resource directory), or nothing
// (logged) when the file cannot be opened.
std::optional<std::string> jsonFile(Game& game, const std::string& name,
                                    const std::optional<std::filesystem::path>& directory = {});

// The decoded JSON of `source`: a JSON text when isText, else a resource file read by jsonFile.
// Nothing (logged) when the file is missing or the text does not decode; never throws.
std::optional<nlohmann::json> getJson(Game& game, const std::string& source, bool isText = false);

// Whether `name` in `directory` (default: the resource directory) can be opened for reading;
// tracks "filehandling_FileExists" or "filehandling_FileDoesNOTExist" each time.
bool checkIfFileExists(Game& game, const std::string& name,
                       const std::optional<std::filesystem::path>& directory = {});

}  // namespace kb
