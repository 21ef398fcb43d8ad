/*
 * Keeps notifications in a list sorted by due time, mirrors it with the badge and the next handle
 * to a JSON file, and turns entries whose time has come into listener calls. schedule() inserts,
 * and poll() or fireNext() takes entries from the front and passes them to due(), which picks
 * between a queued local event and the presenter. Events do not reach a listener directly: they
 * wait in queued_ until poll() runs them. Taking from the front relies on pending_ staying sorted.
 */
#include "platform/notifications.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/log.h"

namespace kb {

namespace {

using nlohmann::json;

NotificationPayload payloadFrom(const json& doc) {
    NotificationPayload p;
    // Valid JSON of another kind, such as 5 or [1], gives an empty payload, so
    // parseNotificationPayload() returns nothing only for text that does not parse.
    if (!doc.is_object()) return p;
    if (auto a = doc.find("alert"); a != doc.end() && a->is_string())
        p.alert = a->get<std::string>();
    if (auto c = doc.find("custom"); c != doc.end() && c->is_object()) p.custom = *c;
    return p;
}

NotificationPayload payloadOf(const ScheduledNotification& n) {
    return NotificationPayload{n.request.alert, n.request.custom};
}

// A value of another type counts as missing: 5.0 or "5" gives the fallback.
long long integerOr(const json& doc, const char* key, long long fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number_integer() ? it->get<long long>() : fallback;
}

std::string textOr(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<NotificationPayload> parseNotificationPayload(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return payloadFrom(doc);
}

NotificationService::NotificationService(std::filesystem::path scheduleFile, Clock now,
                                         Presenter present, std::shared_ptr<FileWriter> writer)
    : file_(std::move(scheduleFile)),
      writer_(std::move(writer)),
      now_(std::move(now)),
      present_(std::move(present)) {
    const auto text = readFile(writer_.get(), file_);
    if (!text) return;
    // Parsing without exceptions yields a discarded value on bad text, which is not an object
    // either, so one test covers both cases.
    json doc = json::parse(*text, nullptr, false);
    if (!doc.is_object()) {
        logLine("notifications: the schedule " + file_.string() + " is damaged; starting empty");
        return;
    }
    nextId_ = std::max<long long>(1, integerOr(doc, "nextId", 1));
    // Clamped as long long before the cast, so 5000000000 becomes 99999 instead of being cut to
    // fit an int.
    badge_ = static_cast<int>(std::clamp<long long>(integerOr(doc, "badge", 0), 0, 99999));
    if (auto list = doc.find("pending"); list != doc.end() && list->is_array()) {
        for (const json& e : *list) {
            if (!e.is_object()) continue;
            ScheduledNotification n;
            n.id = integerOr(e, "id", 0);
            n.dueAt = integerOr(e, "due", -1);
            // An entry without a usable handle or time cannot be honoured: drop it.
            if (n.id <= 0 || n.dueAt < 0) continue;
            n.request.alert = textOr(e, "alert");
            n.request.sound = textOr(e, "sound");
            n.request.badge =
                static_cast<int>(std::clamp<long long>(integerOr(e, "badge", 0), 0, 99999));
            if (auto c = e.find("custom"); c != e.end() && c->is_object()) n.request.custom = *c;
            // New handles start above the loaded ones even if the stored counter lags: nextId 3
            // with an entry 7 gives 8.
            nextId_ = std::max(nextId_, n.id + 1);
            pending_.push_back(std::move(n));
        }
    }
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const auto& a, const auto& b) { return a.dueAt < b.dueAt; });
    // What fell due while the game was closed sat in the notification centre; the player
    // opens the game from the latest of them.
    const long long t = now_();
    std::optional<ScheduledNotification> latest;
    while (!pending_.empty() && pending_.front().dueAt <= t) {
        // Overwritten on each round, so the last one due wins: at t = 100, entries due at 40, 90
        // and 130 leave 90 as the launch notification and 130 pending.
        latest = pending_.front();
        pending_.erase(pending_.begin());
    }
    if (latest) {
        launch_ = payloadOf(*latest);
        badge_ = std::max(badge_, latest->request.badge);
        // Without this the file would still hold the entries just removed, and the next start
        // would offer them again.
        save();
    }
}

bool NotificationService::save() {
    json list = json::array();
    for (const auto& n : pending_)
        list.push_back({{"id", n.id},
                        {"due", n.dueAt},
                        {"alert", n.request.alert},
                        {"badge", n.request.badge},
                        {"sound", n.request.sound},
                        {"custom", n.request.custom}});
    const json doc = {{"nextId", nextId_}, {"badge", badge_}, {"pending", list}};
    if (writer_) {
        writer_->stage(file_, doc.dump(1));
        return true;
    }
    if (writeFileAtomically(file_, doc.dump(1))) return true;
    logLine("notifications: the schedule could not be saved; it is kept for this run only");
    return false;
}

std::vector<long long> NotificationService::schedule(
    const std::vector<NotificationRequest>& requests) {
    const long long t = now_();
    std::vector<long long> ids;
    for (const auto& r : requests) {
        ScheduledNotification n;
        n.id = nextId_++;
        // A negative delay counts as zero: at t = 1000, -5 gives 1000 and 60 gives 1060.
        n.dueAt = t + std::max(0LL, r.delaySeconds);
        n.request = r;
        if (!n.request.custom.is_object()) n.request.custom = json::object();
        ids.push_back(n.id);
        // Kept in due order; equal times stay in the order they were asked for.
        auto at = std::upper_bound(pending_.begin(), pending_.end(), n.dueAt,
                                   [](long long due, const auto& e) { return due < e.dueAt; });
        pending_.insert(at, std::move(n));
    }
    if (!requests.empty() && !save()) std::fill(ids.begin(), ids.end(), 0);
    return ids;
}

void NotificationService::cancelAll() {
    if (pending_.empty()) return;
    pending_.clear();
    save();
}

void NotificationService::setBadgeNumber(int badge) {
    badge = std::max(0, badge);
    if (badge == badge_) return;
    badge_ = badge;
    save();
}

// poll() calls this before it empties the queue, so a local event goes out in the same poll; after
// fireNext() it waits for the next one.
void NotificationService::due(ScheduledNotification n) {
    // Only raised here: a notification with badge 0 leaves the number as it is.
    badge_ = std::max(badge_, n.request.badge);
    // Shown once: in the game while the player looks at it, else on the desktop alone.
    if (!inFront || inFront()) {
        deliverLocal(payloadOf(n));
        return;
    }
    if (present_) present_(n);
    away_.push_back(payloadOf(n));
}

void NotificationService::poll() {
    bool changed = false;
    const long long t = now_();
    while (!pending_.empty() && pending_.front().dueAt <= t) {
        ScheduledNotification n = std::move(pending_.front());
        pending_.erase(pending_.begin());
        due(std::move(n));
        changed = true;
    }
    // Saved after the loop, so one write covers the removals and the badge changes from due().
    if (changed) save();
    // The player is back at the window: what was shown on the desktop meanwhile acts now.
    if (!away_.empty() && (!inFront || inFront())) {
        for (auto& p : away_)
            queued_.push_back([this, p = std::move(p)] {
                if (onAway) onAway(p);
            });
        away_.clear();
    }
    // Listeners may queue more (a payload action); those wait for the next poll.
    auto events = std::move(queued_);
    // A moved-from vector has no specified content, so it is emptied before listeners add to it.
    queued_.clear();
    for (auto& e : events) e();
}

bool NotificationService::fireNext() {
    if (pending_.empty()) return false;
    ScheduledNotification n = std::move(pending_.front());
    pending_.erase(pending_.begin());
    save();
    due(std::move(n));
    return true;
}

// The listener is looked up when the event runs, so one set after this call but before the poll
// still receives it.
void NotificationService::deliverLocal(NotificationPayload payload) {
    queued_.push_back([this, p = std::move(payload)] {
        if (onLocal) onLocal(p);
    });
}

void NotificationService::deliverRemote(NotificationPayload payload) {
    queued_.push_back([this, p = std::move(payload)] {
        if (onRemote) onRemote(p);
    });
}

void NotificationService::reportDeviceToken(std::string token) {
    queued_.push_back([this, t = std::move(token)] {
        if (onRegistration) onRegistration(t);
    });
}

}  // namespace kb
