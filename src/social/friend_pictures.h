#pragma once

// Friends' profile pictures for the friends' scores screen: one file "<user id>.jpg" per
// friend in the temporary directory, fetched once from the social network's Graph service and
// kept for later visits. The id comes from the network, so it names a file or goes into an
// address only when it is a plain number.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kb {

struct Game;

// The entries of a friends' list that are shown and get pictures; the rest are left out.
inline constexpr size_t kFriendListLimit = 500;
// The list waits for its pictures at most this long after the scores arrived.
inline constexpr double kFriendPicturesWaitMs = 5000;
// The size a friend's picture is drawn at, in points.
inline constexpr double kFriendPictureSize = 50;

// True when `id` is 1 to 32 decimal digits, the only user ids used in a file name or a path.
bool isPictureId(const std::string& id);

// Where the picture of user `id` lives ("<temporary>/<id>.jpg"), or nothing for an id that
// isPictureId refuses.
std::optional<std::filesystem::path> friendPicturePath(const Game& game, const std::string& id);

// Whether the picture of `id` is on the device and its header passes the picture check
// (nothing is decoded to tell).
bool hasFriendPicture(Game& game, const std::string& id);

// Fetches the missing pictures of the first kFriendListLimit entries of a score list (`data`,
// the list of entries with `user.id`) and calls `done` once: when every one is settled (its
// picture was already there, its download ended well or not, or its id is not one we fetch),
// or kFriendPicturesWaitMs (virtual clock) after this call, whichever comes first; the late
// ones still land on the device for the next visit. When nothing needs fetching `done` runs
// before this returns. Downloads go through Game::pictures(): at most 4 at once, each with its
// own time limit, https only, a file replaced only by a picture that decodes. Without a Graph
// address nothing is fetched.
void downloadFriendPictures(Game& game, const nlohmann::json& data, std::function<void()> done);

}  // namespace kb
