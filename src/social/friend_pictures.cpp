/*
 * Finds out which friends in a score list still lack a picture and downloads those into the
 * temporary folder, one file per user id. An id has to pass isPictureId before it becomes part of
 * a file name or an address. The downloads of one call share a counter, and the answer that brings
 * it to zero runs the caller's callback.
 */
#include "social/friend_pictures.h"

#include <memory>
#include <set>
#include <system_error>

#include "core/game.h"
#include "engine/resources.h"
#include "platform/http_client.h"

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
    // With the error code a path that cannot be read gives false instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return false;
    // A damaged file counts as missing, so it is fetched again and never shown.
    return game.res().imageExists(path->string());
}

void downloadFriendPictures(Game& game, const nlohmann::json& data, std::function<void()> done) {
    struct Batch {
        int remaining = 0;
        std::function<void()> done;
    };
    // Shared because the answers can arrive after this function has returned.
    auto batch = std::make_shared<Batch>();
    batch->done = std::move(done);

    const std::string graphBase = game.settings.get("socialGraphBase");
    std::shared_ptr<HttpClient> http = game.services.http;
    if (!http || graphBase.empty()) {
        game.print("friends: no HTTP client or Graph address, no pictures are fetched");
    } else if (data.is_array()) {
        std::set<std::string> asked;
        for (const auto& entry : data) {
            const std::string id = entryUserId(entry);
            if (!isPictureId(id)) {
                if (!id.empty())
                    game.print("friends: a user id that is not a number gets no picture");
                continue;
            }
            // A friend listed twice is asked for once, and a picture already on the device not at
            // all.
            if (asked.count(id) || hasFriendPicture(game, id)) continue;
            asked.insert(id);
            HttpRequest request;
            request.url = graphBase + "/" + id + "/picture?width=100&height=100";
            request.maxBodyBytes = kPictureBodyLimit;
            // The path has a value here because the id passed isPictureId above.
            request.downloadTo = *friendPicturePath(game, id);
            Resources* res = &game.res();
            // The same test as in hasFriendPicture, so a file accepted now counts as present next
            // time.
            request.acceptDownload = [res](const std::filesystem::path& downloaded) {
                return res->imageExists(downloaded.string());
            };
            // Counted before sending, so the answer finds its own request in the count.
            ++batch->remaining;
            http->send(std::move(request),
                       [batch](const HttpResponse&) {
                           // A failed picture still counts: its row shows the stand-by image.
                           if (--batch->remaining == 0 && batch->done) batch->done();
                       })
                .detach();
        }
    }
    // When nothing had to be fetched no answer will come, so the callback runs here, before the
    // function returns.
    if (batch->remaining == 0 && batch->done) batch->done();
}

}  // namespace kb
