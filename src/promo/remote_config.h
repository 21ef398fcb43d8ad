#pragma once

// The one check cycle that the server-driven features run against their documents on the
// maker's content host: a throttle kept in the settings file, a GET that bypasses caches,
// protected decoding, the change test and local files in the documents directory. Two variants:
// a marker file remembering the last `date` seen (promotions, alert promotions), or a cache
// file holding the whole last accepted document (online bonus configuration, carousel). The
// four features differ only by the data of their RemoteInstance.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "promo/remote_json.h"

namespace kb {

struct Game;

enum class RemoteVariant { marker, cache };

// One feature's document and files. All names are fixed by the feature; none comes from the
// server.
struct RemoteInstance {
    std::string name;  // for log lines
    std::string remoteFileIos, remoteFileAndroid;
    std::string lastCheckKey;  // in the settings file
    long long checkIntervalSec = 0;
    RemoteVariant variant = RemoteVariant::marker;
    std::string markerFile;  // marker variant only
    std::string cacheFile;   // the raw body of the last document kept
    std::string category;    // analytics category of the cycle's events
    // The field a usable document holds, and its kind (a field of another kind is missing).
    std::string requiredField;
    JsonKind requiredKind = JsonKind::text;
    // Cache variant: the settings key whose value false switches the feature off; empty: none.
    std::string switchKey;
    // Marker variant: the event of a check that came too soon.
    std::string tooSoonEvent;
    // Marker variant: the category of "errorhandlingfile" when the cache file cannot be written.
    std::string cacheErrorCategory;
    // Cache variant: the event when the stored document is unusable.
    std::string storedErrorEvent;
    // Cache variant: a document with an `activated` map must hold the text "true" for the game.
    bool activatedTest = false;
};

const RemoteInstance& promotionsRemote();
const RemoteInstance& alertPromotionsRemote();
const RemoteInstance& onlineBonusRemote();
const RemoteInstance& carouselRemote();
// The four, in start-up order of their features.
std::vector<const RemoteInstance*> remoteInstances();

// What a feature does at the cycle's turns. Handlers run on the event thread, from inside
// check() (a throttled or switched-off check) or from the frame's network poll (an answer);
// a handler may start another check.
struct RemoteHandlers {
    // Marker variant: a document with a new `date`. Returns whether the document is to be
    // kept: its raw answer then becomes the cache file, and the marker takes the new date only
    // once that file is written, so a document whose cache could not be written counts as new
    // again at the next check instead of being forgotten behind its date.
    std::function<bool(const nlohmann::json& document)> onNewDocument;
    // Marker variant: the document was unchanged or unusable; the feature repeats from its
    // state (or readDocumentCache after a restart).
    std::function<void()> onRepeatCheck;
    // Cache variant: a new document is being accepted, after its body was written to the cache
    // file and just before it goes into force (a document whose cache cannot be written is
    // never accepted: the one in force stays). `previous` is the document in force until now
    // in this run, if any.
    std::function<void(const nlohmann::json& document, const nlohmann::json* previous)> onAccept;
    // Cache variant: a document goes into force (new or stored).
    std::function<void(const nlohmann::json& document)> onInForce;
};

class RemoteConfigCycle : public std::enable_shared_from_this<RemoteConfigCycle> {
  public:
    // The cycle lives as long as the feature that made it, which must not outlive `game`.
    static std::shared_ptr<RemoteConfigCycle> create(Game& game, const RemoteInstance& instance,
                                                     RemoteHandlers handlers);

    // Runs one check: switch, throttle, then a request whose answer arrives on a later frame.
    // Returns false when the check stopped before sending a request.
    bool check();

    // The address of this platform's document: the content base address (a build setting,
    // which must be https) joined with the remote file name. Empty when the base is missing or
    // not https; such a check counts as a failed connection.
    std::string remoteUrl() const;
    // A file of this feature in the documents directory.
    std::filesystem::path localPath(const std::string& name) const;

    // Replaces the cache file with `body` through the game's file writer (off the frame
    // thread), then, once the writer says it is on disk, runs `written`. On failure sends
    // "errorhandlingfile" (the marker variant under cacheErrorCategory) and runs `failed`.
    // Both run on the frame thread, a step or so later.
    void writeDocumentCache(const std::string& body, std::function<void()> written = {},
                            std::function<void()> failed = {});
    // The cache file decoded, when it exists, decodes and is a JSON object.
    std::optional<nlohmann::json> readDocumentCache() const;
    // Cache variant: the document in force, once one is.
    const nlohmann::json* documentInForce() const;
    // Whether a request is on its way.
    bool pending() const { return call_.pending(); }
    const RemoteInstance& instance() const { return instance_; }

  private:
    RemoteConfigCycle(Game& game, const RemoteInstance& instance, RemoteHandlers handlers);

    void track(const std::string& action) const;
    bool throttlePasses();
    void onAnswer(const HttpResponse& response);
    void onMarkerAnswer(const std::optional<nlohmann::json>& document, const std::string& body);
    void onCacheAnswer(const std::optional<nlohmann::json>& document, const std::string& body);
    void useStoredDocument();
    bool activated(const nlohmann::json& document) const;
    bool usable(const nlohmann::json& document) const;
    void putInForce(nlohmann::json document);
    void repeatCheck();

    Game& game_;
    const RemoteInstance& instance_;
    RemoteHandlers handlers_;
    long long lastCheck_ = 0;
    std::optional<nlohmann::json> inForce_;
    HttpCall call_;
};

}  // namespace kb
