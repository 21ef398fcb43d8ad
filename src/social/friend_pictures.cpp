#include "social/friend_pictures.h"

#include <memory>
#include <set>
#include <system_error>

#include "core/game.h"
#include "core/picture_fetch.h"
#include "engine/picture_check.h"
#include "engine/resources.h"
#include "engine/stage.h"

namespace kb {

namespace {

// The user id of a score list entry, or empty when the entry has none as text.
std::string entryUserId(const nlohmann::json& entry) {
    // Each level is checked for its type before it is entered, so a malformed entry gives an empty
    // id and does not throw.
    if (!entry.is_object()) return "";
    const auto user = entry.find("user");
    if (user == entry.end() || !user->is_object()) return "";
    const auto id = user->find("id");
    if (id == user->end() || !id->is_string()) return "";
    return id->get<std::string>();
}

}  // namespace

// From 1 to 32 digits and nothing else. As the id becomes a file name, this also keeps out "/" and
// "..", which could lead outside the folder.
bool isPictureId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::filesystem::path> friendPicturePath(const Game& game, const std::string& id) {
    if (!isPictureId(id)) return std::nullopt;
    return game.paths.temporary / (id + ".jpg");
}

bool hasFriendPicture(Game& game, const std::string& id) {
    const auto path = friendPicturePath(game, id);
    if (!path) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return false;
    // A damaged file counts as missing, so it is fetched again and never shown; the header
    // says so without decoding the picture.
    return checkPictureFile(*path).has_value();
}

void downloadFriendPictures(Game& game, const nlohmann::json& data, std::function<void()> done) {
    struct Batch {
        int remaining = 0;
        bool told = false;
        std::function<void()> done;
        void settle() {
            if (remaining > 0) --remaining;
            if (remaining == 0) tell();
        }
        void tell() {
            if (told) return;
            told = true;
            if (done) done();
        }
    };
    auto batch = std::make_shared<Batch>();
    batch->done = std::move(done);

    const std::string graphBase = game.settings.get("socialGraphBase");
    if (!data.is_array()) {
        batch->tell();
        return;
    }
    if (graphBase.empty())
        game.print("friends: no Graph address, pictures not on the device are not fetched");
    std::set<std::string> asked;
    size_t taken = 0;
    for (const auto& entry : data) {
        if (++taken > kFriendListLimit) break;
        const std::string id = entryUserId(entry);
        if (!isPictureId(id)) {
            if (!id.empty()) game.print("friends: a user id that is not a number gets no picture");
            continue;
        }
        if (!asked.insert(id).second) continue;
        // Kept from an earlier visit: the list need not wait, its row shows the picture once it
        // is decoded.
        if (hasFriendPicture(game, id) || graphBase.empty()) continue;
        const std::filesystem::path file = *friendPicturePath(game, id);
        PictureFetch fetch;
        fetch.url = graphBase + "/" + id + "/picture?width=100&height=100";
        fetch.file = file;
        fetch.drawnW = fetch.drawnH = kFriendPictureSize;
        ++batch->remaining;
        // A failed picture still counts: its row shows the stand-by image.
        game.pictures()
            .fetch(std::move(fetch), [batch](const PictureFetched&) { batch->settle(); })
            .detach();
    }
    if (batch->remaining == 0) {
        batch->tell();
        return;
    }
    // However slow the pictures, the list shows after this long, with stand-ins for the ones
    // still missing; they keep arriving for the next visit.
    game.stage().scheduler().after(kFriendPicturesWaitMs, [batch] { batch->tell(); });
}

}  // namespace kb
