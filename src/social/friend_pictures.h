#pragma once

// Friends' profile pictures for the friends' scores screen: one file "<user id>.jpg" per
// friend in the temporary directory, fetched once from the social network's Graph service and
// kept for later visits. The id comes from the network, so it names a file or goes into an
// address only when it is a plain number.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kb {

struct Game;

// True when `id` is 1 to 32 decimal digits, the only user ids used in a file name or a path.
bool isPictureId(const std::string& id);

// Where the picture of user `id` lives ("<temporary>/<id>.jpg"), or nothing for an id that
// isPictureId refuses.
std::optional<std::filesystem::path> friendPicturePath(const Game& game, const std::string& id);

// Whether the picture of `id` is on the device and decodes as an image.
bool hasFriendPicture(Game& game, const std::string& id);

// Fetches the missing pictures of the entries of a score list (`data`, the list of entries
// with `user.id`) and calls `done` once every entry is settled: its picture was already there,
// its download ended (well or not), or its id is not one we fetch. A download replaces the file
// only when the answer is 2xx and decodes as an image. When nothing needs fetching `done` runs
// before this returns; otherwise from the HTTP client's poll once the last download ended, and
// not at all if the client goes first. Without an HTTP client or Graph address nothing is
// fetched.
void downloadFriendPictures(Game& game, const nlohmann::json& data, std::function<void()> done);

}  // namespace kb
