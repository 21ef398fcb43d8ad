#pragma once

// Local notifications and push messages as the platform offers them. On the desktop the
// schedule is a file in the documents directory, rewritten whole at every change. A
// notification that falls due while the game runs is shown once: while the game's window has
// the input focus it arrives as a local event from poll() (the game shows it itself); while
// the window lacks the focus it is shown through the desktop's notification service (when one
// exists) and arrives as an away event once the window has the focus again, as if the player
// had come back through it. One that fell due while the game was closed is offered as the
// launch notification of the next start. Push messages and the
// device token come from outside (headless: the script runner).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_writer.h"

namespace kb {

// What a notification carries: the text shown, and the payload fields (always an object).
struct NotificationPayload {
    std::string alert;
    nlohmann::json custom = nlohmann::json::object();
};

// Reads {"alert": TEXT, "custom": {…}}. A missing or non-text alert reads as empty, a missing
// or non-object custom as an empty object; text that is not JSON at all gives nothing.
std::optional<NotificationPayload> parseNotificationPayload(const std::string& json);

struct NotificationRequest {
    long long delaySeconds = 0;
    std::string alert;
    int badge = 0;
    std::string sound;
    nlohmann::json custom = nlohmann::json::object();
};

struct ScheduledNotification {
    long long id = 0;     // the handle schedule() returned
    long long dueAt = 0;  // wall-clock seconds
    NotificationRequest request;
};

class NotificationService {
  public:
    using Clock = std::function<long long()>;  // wall-clock seconds
    // Shows a notification outside the game (the desktop's notification service).
    using Presenter = std::function<void(const ScheduledNotification&)>;

    // Reads the schedule at `scheduleFile` (a missing file is an empty schedule; a damaged one
    // is logged and read as empty). Entries already due fell due while the game was closed:
    // they leave the schedule, the latest of them becomes the launch notification and the badge
    // shows its badge number.
    // With `writer`, the schedule is saved through it at the end of the step in which it
    // changed (a save then always counts as done); without one, at once.
    NotificationService(std::filesystem::path scheduleFile, Clock now, Presenter present = {},
                        std::shared_ptr<FileWriter> writer = {});

    // Schedules every request, in order, and saves the schedule once. Returns their handles
    // (0 for none when the schedule could not be saved: it stays in memory, logged).
    std::vector<long long> schedule(const std::vector<NotificationRequest>& requests);
    // Removes every scheduled notification of the game.
    void cancelAll();
    // Earliest first.
    const std::vector<ScheduledNotification>& scheduled() const { return pending_; }

    int badgeNumber() const { return badge_; }
    void setBadgeNumber(int badge);

    // The notification the game was started from, if any.
    const std::optional<NotificationPayload>& launchNotification() const { return launch_; }

    // Delivers what is due: scheduled notifications whose time came (shown, then a local
    // event each, earliest first) and the events queued below. Never blocks.
    void poll();
    // Makes the earliest scheduled notification fall due now; false when none is scheduled.
    bool fireNext();
    // Queue events for the next poll(): a local notification, a push message, the device token.
    void deliverLocal(NotificationPayload payload);
    void deliverRemote(NotificationPayload payload);
    void reportDeviceToken(std::string token);

    // Whether the game's window has the input focus; none: always (headless).
    std::function<bool()> inFront;

    // Listeners (the game's local and push modules); an event without its listener is dropped.
    std::function<void(const NotificationPayload&)> onLocal;
    // A notification shown on the desktop while the window lacked the focus, delivered once it
    // has the focus again (earliest first).
    std::function<void(const NotificationPayload&)> onAway;
    std::function<void(const NotificationPayload&)> onRemote;
    std::function<void(const std::string& deviceToken)> onRegistration;

  private:
    bool save();
    void due(ScheduledNotification n);

    std::filesystem::path file_;
    std::shared_ptr<FileWriter> writer_;
    Clock now_;
    Presenter present_;
    std::vector<ScheduledNotification> pending_;
    long long nextId_ = 1;
    int badge_ = 0;
    std::optional<NotificationPayload> launch_;
    std::vector<std::function<void()>> queued_;
    std::vector<NotificationPayload> away_;  // shown on the desktop, waiting for the focus
};

// The desktop's notification service (freedesktop, loaded at run time). It shows each
// notification from a thread of its own, so a slow or missing notification server never holds
// up a frame; without the library or a session bus it shows nothing, and says so once in the
// log.
NotificationService::Presenter createDesktopNotificationPresenter(std::string appName);

}  // namespace kb
