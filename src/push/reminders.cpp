/*
 * Turns a fixed table of days into local notification requests, hands them to the notification
 * service in one batch and connects that service's two callbacks to the push action code.
 * loadNotifications is the entry point: it sets the listeners first and schedules after that. The
 * service lives in game.services, where one may already have been put, and a store flag keeps a
 * finished schedule from being made again on later starts.
 */
#include "push/reminders.h"

#include "content/lang.h"
#include "core/game.h"
#include "push/trigger_push.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"

namespace kb {

std::vector<ReminderEntry> localNotifications(bool releaseBuild) {
    if (!releaseBuild) return {};
    using nlohmann::json;
    // Seconds in a day, as long long so that days * day is worked out in that type: the row for
    // day 2 gets time 172800 and the key "noti_2day".
    constexpr long long day = 86400;
    const json rateAnd100 = {{"rate", true}, {"coins", 100}};
    auto coins = [](int n) { return json{{"coins", n}}; };
    const std::vector<std::pair<int, json>> rows = {
        {1, nullptr},  {2, rateAnd100},  {4, nullptr},     {7, nullptr},  {9, rateAnd100},
        {12, nullptr}, {14, coins(150)}, {18, nullptr},    {21, nullptr}, {25, coins(350)},
        {30, nullptr}, {35, nullptr},    {40, coins(350)}, {45, nullptr}, {52, nullptr},
        {60, nullptr}, {67, coins(400)}, {75, nullptr},    {83, nullptr}, {91, coins(500)}};
    std::vector<ReminderEntry> list;
    for (const auto& [days, custom] : rows)
        list.push_back({days * day, "noti_" + std::to_string(days) + "day", custom});
    return list;
}

NotificationService& notificationService(Game& game) {
    if (!game.services.notifications) {
        // The clock callback keeps this plain pointer, so the game has to outlive the service.
        Game* g = &game;
        game.services.notifications = std::make_shared<NotificationService>(
            game.paths.documents / "notifications.json", [g] { return g->nowSeconds(); },
            NotificationService::Presenter{}, game.services.files);
    }
    return *game.services.notifications;
}

void scheduleNotifications(Game& game) {
    // Without a store there is nowhere to keep the flag, so nothing is scheduled.
    if (!game.db || game.db->isUnlocked("notifications_scheduled")) return;
    NotificationService& service = notificationService(game);
    // Clears what an earlier attempt that failed halfway left behind; those reminders would
    // otherwise come twice.
    service.cancelAll();
    std::vector<NotificationRequest> requests;
    for (const ReminderEntry& e : localNotifications(game.options.tables().releaseBuild)) {
        NotificationRequest r;
        r.delaySeconds = e.time;
        r.alert = game.lang->get(e.message);
        r.badge = 1;
        r.sound = "sound.mp3";
        // A null custom becomes an empty object, so the request carries an object either way.
        r.custom = e.custom.is_object() ? e.custom : nlohmann::json::object();
        requests.push_back(std::move(r));
    }
    game.options.scheduledNotifications = service.schedule(requests);
    // Only a schedule that reached the disk counts: otherwise the next start tries again.
    for (long long handle : game.options.scheduledNotifications)
        if (handle == 0) return;
    game.db->unlock("notifications_scheduled");
}

void loadNotifications(Game& game) {
    NotificationService& service = notificationService(game);
    service.onLocal = [&game](const NotificationPayload& payload) {
        trackEvent(game, "triggeredLocal", "notification");
        triggerPush(game, payload);
    };
    // Shown on the desktop while the window lacked the focus: the player is back, as after a
    // tap on it, so it acts at once, without asking again.
    service.onAway = [&game](const NotificationPayload& payload) {
        trackEvent(game, "triggeredLocal", "notification");
        const PushActions actions = readPushActions(payload);
        game.options.theCurrentPushUrl = actions.url;
        runPushActions(game, actions, "regular");
    };
    scheduleNotifications(game);
}

}  // namespace kb
