#include "toolkit/json_files.h"

#include "frame/game.h"

namespace kb {

std::optional<std::string> jsonFile(Game&, const std::string&,
                                    const std::optional<std::filesystem::path>&) {
    return std::nullopt;
}

std::optional<nlohmann::json> getJson(Game&, const std::string&, bool) {
    return std::nullopt;
}

bool checkIfFileExists(Game&, const std::string&, const std::optional<std::filesystem::path>&) {
    return false;
}

}  // namespace kb
