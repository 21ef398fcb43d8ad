#pragma once

// The reminders that bring a lapsed player back: twenty local notifications over 91 days,
// scheduled once per installation, and the listener for local notifications.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

struct Game;

struct ReminderEntry {
    long long time = 0;     // seconds from scheduling
    std::string message;    // a text key
    nlohmann::json custom;  // the payload fields, or null for none
};

// The reminder table `options.localNotifications`; empty in a test build.
std::vector<ReminderEntry> localNotifications(bool releaseBuild);

// Unless the store flag "notifications_scheduled" is set: cancels what the game scheduled,
// schedules every reminder (text in the current language, badge 1, sound "sound.mp3") and
// keeps the handles in options.scheduledNotifications, then sets the flag.
void scheduleNotifications(Game& game);

// Loads the scheduling module: creates the file-backed notification service when the driver
// gave none, installs the listeners (a reminder due while the window has the focus asks
// through triggerPush; one shown on the desktop meanwhile acts when the player is back) and
// schedules the reminders.
void loadNotifications(Game& game);

// The notification service the game uses, created on first use in the documents directory.
class NotificationService& notificationService(Game& game);

}  // namespace kb
