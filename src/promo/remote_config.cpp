/*
 * Fetches one small JSON document per instance over https, decides whether it is new and hands it
 * to the feature's handlers. check applies the switch and the throttle and sends the request;
 * onAnswer decodes the reply and branches by variant. A marker document is compared by date with a
 * small marker file and otherwise leads to a repeat check. A cache document is compared with its
 * stored copy, which also serves when the network or the new document fails. File writes finish in
 * callbacks, and the steps that depend on a write, such as putting a new cache document in force,
 * wait for its success.
 */
#include "promo/remote_config.h"

#include <cctype>

#include "core/game.h"
#include "platform/atomic_file.h"
#include "platform/file_writer.h"
#include "platform/log.h"
#include "storage/property_bag.h"
#include "toolkit/analytics.h"

namespace kb {

namespace {

// Most parameters are plain strings, so two swapped file names would compile unnoticed; keep the
// order in mind when adding an instance. Settings that only some instances need are assigned
// afterwards by the caller.
RemoteInstance makeInstance(std::string name, std::string ios, std::string android,
                            std::string lastCheckKey, long long intervalSec, RemoteVariant variant,
                            std::string markerFile, std::string cacheFile, std::string category) {
    RemoteInstance r;
    r.name = std::move(name);
    r.remoteFileIos = std::move(ios);
    r.remoteFileAndroid = std::move(android);
    r.lastCheckKey = std::move(lastCheckKey);
    r.checkIntervalSec = intervalSec;
    r.variant = variant;
    r.markerFile = std::move(markerFile);
    r.cacheFile = std::move(cacheFile);
    r.category = std::move(category);
    return r;
}

// Only `text` is lowered, so `prefix` must be given in lower case. The cast matters because
// tolower is undefined for negative char values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

// Built at the first call and kept until the program ends, so its address can be handed around, as
// remoteInstances does.
const RemoteInstance& promotionsRemote() {
    static const RemoteInstance r = [] {
        RemoteInstance i = makeInstance("promotions", "pios.txt", "p_android.txt", "laststartpromo",
                                        5, RemoteVariant::marker, "p.cfg", "pc.cfg", "promodebug");
        i.requiredField = "date";
        i.tooSoonEvent = "stoppedBecauseLastStartWasToSoon";
        // A failed write of "pc.cfg" is reported under this category instead of the instance's
        // own.
        i.cacheErrorCategory = "moreappsdebug";
        return i;
    }();
    return r;
}

// Has its own time stamp key, marker and cache, so its checks neither throttle nor mark those of
// the promotions.
const RemoteInstance& alertPromotionsRemote() {
    static const RemoteInstance r = [] {
        RemoteInstance i = makeInstance("alert promotions", "pa_ios.txt", "pa_android.txt",
                                        "palert_lastStartalertpromo", 5, RemoteVariant::marker,
                                        "pa.cfg", "pac.cfg", "promoalertdebug");
        i.requiredField = "date";
        i.tooSoonEvent = "stoppedBecausepalert_lastStartWasToSoon";
        i.cacheErrorCategory = "promoalertdebug";
        return i;
    }();
    return r;
}

const RemoteInstance& onlineBonusRemote() {
    static const RemoteInstance r = [] {
        RemoteInstance i =
            makeInstance("online bonus configuration", "xtra_ios.txt", "xtra_android.txt",
                         "laststartxcns", 10, RemoteVariant::cache, "", "bc.cfg", "xcnsdebug");
        i.requiredField = "bonusActions";
        // A `bonusActions` of another kind makes the document unusable, whether it was just
        // fetched or read from the cache.
        i.requiredKind = JsonKind::list;
        i.switchKey = "xcns";
        i.storedErrorEvent = "arrayerror_setUpBonusCoinsOnline";
        return i;
    }();
    return r;
}

const RemoteInstance& carouselRemote() {
    static const RemoteInstance r = [] {
        RemoteInstance i =
            makeInstance("more-games carousel", "mc.txt", "mc_android.txt", "laststartmorecarousel",
                         10, RemoteVariant::cache, "", "mc.cfg", "morecarouseldebug");
        i.requiredField = "order";
        i.requiredKind = JsonKind::list;
        i.switchKey = "morecarousel";
        i.storedErrorEvent = "arrayerror_setUpCarousel";
        // Of the four instances only this one can be turned off for a single game by the document
        // itself.
        i.activatedTest = true;
        return i;
    }();
    return r;
}

std::vector<const RemoteInstance*> remoteInstances() {
    return {&carouselRemote(), &promotionsRemote(), &alertPromotionsRemote(), &onlineBonusRemote()};
}

// The cycle has to be owned by a shared_ptr: its callbacks are built on weak_from_this, which
// would otherwise give an empty pointer, and the answers would be dropped.
std::shared_ptr<RemoteConfigCycle> RemoteConfigCycle::create(Game& game,
                                                             const RemoteInstance& instance,
                                                             RemoteHandlers handlers) {
    return std::shared_ptr<RemoteConfigCycle>(
        new RemoteConfigCycle(game, instance, std::move(handlers)));
}

RemoteConfigCycle::RemoteConfigCycle(Game& game, const RemoteInstance& instance,
                                     RemoteHandlers handlers)
    : game_(game), instance_(instance), handlers_(std::move(handlers)) {}

void RemoteConfigCycle::track(const std::string& action) const {
    trackEvent(game_, action, instance_.category);
}

// An empty result means that there is no acceptable address, which check then treats like being
// offline.
std::string RemoteConfigCycle::remoteUrl() const {
    std::string base = game_.options.tables().contentHost;
    // Documents steer what the game shows and opens: they come over checked https only.
    if (!startsWithNoCase(base, "https://") || base.size() <= 8) return "";
    if (base.back() != '/') base += '/';
    return base + (game_.device.isAndroid ? instance_.remoteFileAndroid : instance_.remoteFileIos);
}

std::filesystem::path RemoteConfigCycle::localPath(const std::string& name) const {
    return game_.paths.documents / name;
}

// False when the switch or the throttle stopped the check; true when a request was sent or, for
// want of an address or a client, the check was handled as offline.
bool RemoteConfigCycle::check() {
    PropertyBag* bag = game_.propertyBag.get();
    // Only a stored false stops the check; a property that is absent or not a boolean lets it go
    // on.
    if (!instance_.switchKey.empty() && bag) {
        const auto sw = bag->getProperty(instance_.switchKey);
        if (sw && sw->boolean() == false) {
            // Stored as 0, so the first check after the switch is lifted is never throttled.
            bag->setProperty(instance_.lastCheckKey, 0);
            return false;
        }
    }
    // Too early, a marker instance does nothing but report it, without a repeat check. A cache
    // instance reads its stored document and puts it in force again, so its onInForce handler must
    // bear being called repeatedly with the same content.
    if (!throttlePasses()) {
        if (instance_.variant == RemoteVariant::marker) {
            track(instance_.tooSoonEvent);
        } else {
            track("notrechecking");
            useStoredDocument();
        }
        return false;
    }

    const std::string url = remoteUrl();
    if (url.empty() || !game_.services.http) {
        logLine("remote: no https content address for the " + instance_.name +
                "; counted as offline");
        // An empty response takes the connection failure path in onAnswer, here within the call to
        // check. The time stamp is already set, so the next attempt waits for the interval as
        // well.
        onAnswer(HttpResponse{});
        return true;
    }
    HttpRequest request;
    request.url = url;
    request.headers = {{"Cache-control", "no-cache"}};
    // A longer body comes back flagged as tooLong, which onAnswer refuses without decoding.
    request.maxBodyBytes = kRemoteDocumentLimit;
    // Weak, so that a request under way does not keep the cycle alive; an answer that comes too
    // late is ignored.
    std::weak_ptr<RemoteConfigCycle> weak = weak_from_this();
    // A check that comes while an older answer is still awaited replaces it.
    call_ = game_.services.http->send(std::move(request), [weak](const HttpResponse& r) {
        if (auto self = weak.lock()) self->onAnswer(r);
    });
    return true;
}

// Not a mere test: when it passes, it also sets the new stamp, so call it once per check. With an
// interval of 5 and a stamp of 100, a check at 105 is refused (100 < 100 is false) and one at 106
// passes.
bool RemoteConfigCycle::throttlePasses() {
    const long long now = game_.nowSeconds();
    // The stored stamp carries the throttle over a restart; without a property bag, lastCheck_ in
    // memory still spaces the checks.
    if (PropertyBag* bag = game_.propertyBag.get()) {
        // A stamp that is not a whole number counts as absent.
        if (const auto stored = bag->getProperty(instance_.lastCheckKey))
            if (const auto stamp = stored->wholeNumber()) lastCheck_ = *stamp;
    }
    // Written so that a huge stored stamp cannot overflow.
    if (!(lastCheck_ < now - instance_.checkIntervalSec)) return false;
    track("rechecking");
    lastCheck_ = now;
    // Stored before the request leaves, whatever its outcome.
    if (PropertyBag* bag = game_.propertyBag.get()) bag->setProperty(instance_.lastCheckKey, now);
    return true;
}

void RemoteConfigCycle::onAnswer(const HttpResponse& response) {
    // An answer that is too long proves that the server was reached, so it counts as online with
    // an unusable document rather than as a lost connection.
    const bool reached = response.ok || response.tooLong;
    if (instance_.variant == RemoteVariant::marker) {
        // A marker instance stops here when offline: no repeat check is made.
        if (!reached) {
            track("connectionerror");
            return;
        }
        track("online");
    } else {
        if (!reached) {
            useStoredDocument();
            return;
        }
        track("onlinefile");
    }
    // Stays empty for an answer that is too long or cannot be decoded; both variants treat an
    // empty document as refused.
    std::optional<nlohmann::json> document;
    if (response.tooLong) {
        logLine("remote: the " + instance_.name + " document is longer than " +
                std::to_string(kRemoteDocumentLimit) + " bytes; refused");
    } else {
        std::string why;
        document = decodeRemoteDocument(response.body, &why);
        if (!document) {
            logLine("remote: the " + instance_.name + " document is unusable: " + why);
            if (instance_.variant == RemoteVariant::cache) track("jsonparserror");
        }
    }
    if (instance_.variant == RemoteVariant::marker)
        onMarkerAnswer(document, response.body);
    else
        onCacheAnswer(document, response.body);
}

void RemoteConfigCycle::repeatCheck() {
    if (handlers_.onRepeatCheck) handlers_.onRepeatCheck();
}

// Ends in one of three ways: nothing new (unusable, undated or the same date) leads to a repeat
// check, a new date goes to onNewDocument, and a missing marker file only creates the marker.
void RemoteConfigCycle::onMarkerAnswer(const std::optional<nlohmann::json>& document,
                                       const std::string& body) {
    if (!document || !document->is_object()) {
        track("nocorrectnewfile");
        repeatCheck();
        return;
    }
    const auto found = document->find("date");
    if (found == document->end()) {
        track("nodate");
        repeatCheck();
        return;
    }
    // The marker holds text, so only a text `date` can ever equal it: a date of another kind
    // (5, true, a list, null) is new at every check, never "samedate" (a number 5 does not
    // match a marker "5"). Its marker is its JSON text, for a reader of the file.
    const bool textDate = found->is_string();
    const std::string date = textDate ? found->get<std::string>() : found->dump();
    const std::filesystem::path marker = localPath(instance_.markerFile);
    FileWriter* files = game_.services.files.get();
    // No readable marker means a first run, which is a different case from a marker with another
    // date.
    if (const auto seen = readFile(files, marker)) {
        if (textDate && *seen == date) {
            track("samedate");
            repeatCheck();
            return;
        }
        // The handler's result says whether the raw text must be kept for later repeats. Without a
        // handler nothing is kept, yet the marker still moves on.
        const bool keep = handlers_.onNewDocument && handlers_.onNewDocument(*document);
        // The marker moves on last: a marker (or a cache) that cannot be written only means
        // the document counts as new again.
        if (!keep) {
            replaceFile(files, marker, date);
            return;
        }
        std::weak_ptr<RemoteConfigCycle> weak = weak_from_this();
        // The marker is written from the success callback of the cache write. If the cache fails,
        // the marker keeps its old date and the next check offers the document again.
        writeDocumentCache(body, [weak, marker, date] {
            if (auto self = weak.lock())
                replaceFile(self->game_.services.files.get(), marker, date);
        });
        return;
    }
    // The first document ever seen is only remembered.
    std::weak_ptr<RemoteConfigCycle> weak = weak_from_this();
    // What is stored is the word "first", not the document's date. At the next check a document
    // with another date therefore differs from the marker and goes to onNewDocument, even if it
    // has not changed since.
    replaceFile(files, marker, "first", [weak](bool written) {
        if (auto self = weak.lock(); self && !written) self->track("errorhandlingfile");
    });
}

// The least a cache document must offer: an object whose required field is present and of the
// right kind.
bool RemoteConfigCycle::usable(const nlohmann::json& document) const {
    return document.is_object() &&
           field(document, instance_.requiredField, instance_.requiredKind) != nullptr;
}

// A document without an `activated` map applies to all games. Once the map is there, a game
// missing from it is off, as is one whose value is not the text "true".
bool RemoteConfigCycle::activated(const nlohmann::json& document) const {
    if (!instance_.activatedTest) return true;
    const nlohmann::json* map = field(document, "activated", JsonKind::map);
    if (!map) return true;
    const auto value = textField(*map, game_.options.tables().quorvelID);
    return value && *value == "true";
}

// Refused documents fall back to the stored one, an unchanged date puts the stored copy in force,
// and the rest is written to the cache first and accepted afterwards.
void RemoteConfigCycle::onCacheAnswer(const std::optional<nlohmann::json>& document,
                                      const std::string& body) {
    // A `date` that is not text is refused outright: compared with a stored text date it would
    // count as changed at every check, and each change resets (and pays again) what the
    // document grants. The stored document stays in force.
    const bool oddDate = document && document->is_object() && document->contains("date") &&
                         !(*document)["date"].is_string();
    if (oddDate) logLine("remote: the " + instance_.name + " document's date is not a text");
    if (!document || !usable(*document) || oddDate) {
        track("error_noCorrectNewFile");
        useStoredDocument();
        return;
    }
    // Unlike a refused document, a deactivated one does not bring in the stored copy: the cache is
    // not written, and what is in force in memory stays.
    if (!activated(*document)) {
        track("error_deActivatedApp");
        return;
    }
    const std::filesystem::path cache = localPath(instance_.cacheFile);
    std::error_code ec;
    // The error code overload does not throw on a file system error; such an error counts as no
    // cache file.
    if (std::filesystem::exists(cache, ec)) {
        // A stored copy that cannot be read or is not an object has no say: the new document
        // replaces it.
        const std::optional<nlohmann::json> stored = readDocumentCache();
        if (!stored) {
            track("noOldbutNewFile");
        } else {
            auto dateOf = [](const nlohmann::json& d) -> const nlohmann::json* {
                auto it = d.find("date");
                return it == d.end() ? nullptr : &*it;
            };
            const nlohmann::json* a = dateOf(*stored);
            const nlohmann::json* b = dateOf(*document);
            // Two documents without a date count as equal, one with and one without as different,
            // and two dates are compared by value. A change to other fields alone is therefore not
            // noticed: the date has to change with them.
            const bool differ = (a == nullptr) != (b == nullptr) || (a && *a != *b);
            if (!differ) {
                track("sameValues");
                // The stored copy goes into force here, not the fetched one, so a body edited
                // under the same date has no effect. It is tested again because readDocumentCache
                // only makes sure that it is an object.
                if (usable(*stored))
                    putInForce(*stored);
                else
                    track(instance_.storedErrorEvent);
                return;
            }
            track("notSameValueInFiles");
        }
    } else {
        track("noFileGetNewOne");
    }
    // The new document is kept first; only then, once the writer says so, does the feature let
    // go of what the old one needed and the new one go into force. A cache that cannot be
    // written leaves everything as it was, the stored document in force.
    std::weak_ptr<RemoteConfigCycle> weak = weak_from_this();
    writeDocumentCache(
        body,
        [weak, accepted = *document] {
            auto self = weak.lock();
            if (!self) return;
            // Must come before putInForce, which overwrites the old document this pointer refers
            // to. The handler gets null when nothing was in force, and must not keep the pointer.
            if (self->handlers_.onAccept)
                self->handlers_.onAccept(accepted, self->inForce_ ? &*self->inForce_ : nullptr);
            self->putInForce(accepted);
        },
        [weak] {
            // With a document already in force nothing changes; otherwise, as on the first check
            // after a start, the stored one is tried.
            if (auto self = weak.lock(); self && !self->inForce_) self->useStoredDocument();
        });
}

void RemoteConfigCycle::useStoredDocument() {
    track("offlinefile");
    const auto raw = readFile(game_.services.files.get(), localPath(instance_.cacheFile));
    // No stored copy is the normal state before the first download, so it is not reported as an
    // error.
    if (!raw) return;
    std::string why;
    const std::optional<nlohmann::json> stored = decodeRemoteDocument(*raw, &why);
    if (!stored) {
        logLine("remote: the stored " + instance_.name + " document is unusable: " + why);
        track("jsonparserror");
    }
    // Text that could not be decoded arrives here too and so sends two events: the parser error
    // and the instance's own.
    if (!stored || !usable(*stored)) {
        track(instance_.storedErrorEvent);
        return;
    }
    if (!activated(*stored)) {
        track("error_deActivatedApp");
        return;
    }
    putInForce(*stored);
}

// The handler is given the cycle's own copy, so what it reads is the same document that
// documentInForce returns.
void RemoteConfigCycle::putInForce(nlohmann::json document) {
    inForce_ = std::move(document);
    if (handlers_.onInForce) handlers_.onInForce(*inForce_);
}

// Stores the body as it was received, so a later read goes through the same decoder as the
// download did. One of the two callbacks runs with the outcome, and either may be empty.
void RemoteConfigCycle::writeDocumentCache(const std::string& body, std::function<void()> written,
                                           std::function<void()> failed) {
    // The callback holds the game and not the cycle, so a failed write is reported even if the
    // cycle has gone; the game itself must outlive the write.
    Game* game = &game_;
    const std::string category =
        instance_.cacheErrorCategory.empty() ? instance_.category : instance_.cacheErrorCategory;
    replaceFile(
        game_.services.files.get(), localPath(instance_.cacheFile), body,
        [game, category, written = std::move(written), failed = std::move(failed)](bool done) {
            if (done) {
                if (written) written();
                return;
            }
            trackEvent(*game, "errorhandlingfile", category);
            if (failed) failed();
        });
}

// Sends no events and does not test the required field, in contrast to useStoredDocument; the
// caller judges the result.
std::optional<nlohmann::json> RemoteConfigCycle::readDocumentCache() const {
    const auto raw = readFile(game_.services.files.get(), localPath(instance_.cacheFile));
    if (!raw) return std::nullopt;
    auto document = decodeRemoteDocument(*raw);
    if (!document || !document->is_object()) return std::nullopt;
    return document;
}

// Null until a document has been put in force. The pointer leads into the cycle itself, and the
// next putInForce overwrites what it shows, so do not keep references to parts of it.
const nlohmann::json* RemoteConfigCycle::documentInForce() const {
    return inForce_ ? &*inForce_ : nullptr;
}

}  // namespace kb
