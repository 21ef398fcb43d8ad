#include "push/push_registration.h"

#include <random>

#include "core/game.h"
#include "platform/file_writer.h"
#include "platform/log.h"
#include "push/reminders.h"
#include "push/trigger_push.h"
#include "toolkit/analytics.h"

namespace kb {

namespace {

constexpr const char* kLaunchArgument = "notification=";

// The device id the push service knows this installation by: made once, kept beside the store.
std::string deviceId(Game& game) {
    const auto file = game.paths.documents / "push-device-id";
    if (auto kept = readFile(game.services.files.get(), file); kept && kept->size() == 32)
        return *kept;
    std::random_device rd;
    std::string id;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) id.push_back(hex[rd() % 16]);
    replaceFile(game.services.files.get(), file, id);
    return id;
}

}  // namespace

std::string pushRegistrationBody(Game& game, const std::string& deviceToken) {
    // The JSON library makes an object of a braced list only when every entry is a pair starting
    // with a text; one entry of another shape would turn it into an array.
    const nlohmann::json body = {{"request",
                                  {{"application", game.options.tables().pushAppId},
                                   {"push_token", deviceToken},
                                   {"language", game.deviceInfo.locale},
                                   {"hwid", deviceId(game)},
                                   {"timezone", 3600},
                                   {"device_type", 1}}}};
    return body.dump();
}

void registerPushDevice(Game& game, const std::string& deviceToken) {
    const std::string host = game.options.tables().pushHost;
    // The token goes only to an https host, and only when a client exists to send it.
    if (host.rfind("https://", 0) != 0 || !game.services.http) {
        logLine("push: registration not sent (the push host must be an https address)");
        trackEvent(game, "errorRegistration", "push");
        return;
    }
    HttpRequest request;
    request.method = "POST";
    // The path starts with a slash, so pushHost must end without one.
    request.url = host + "/json/1.3/registerDevice";
    request.contentType = "application/json";
    request.headers = {{"Accept-Language", "en-US"}};
    request.body = pushRegistrationBody(game, deviceToken);
    // The handler captures the game alone, since the answer may come after this function's locals
    // are gone.
    game.services.http
        ->send(
            std::move(request),
            [&game](const HttpResponse& r) {
                // Only a 2xx answer registered the device; an error page did not.
                if (r.ok && r.status >= 200 && r.status < 300) {
                    trackEvent(game, "succesfulRegistration", "push");
                } else {
                    logLine("push: registration failed (status " + std::to_string(r.status) + ")");
                    trackEvent(game, "errorRegistration", "push");
                }
            })
        .detach();
}

std::optional<NotificationPayload> launchNotification(Game& game) {
    // The service may not exist yet when this is called on its own; loadPushRegistration creates
    // it first.
    if (game.services.notifications && game.services.notifications->launchNotification())
        return game.services.notifications->launchNotification();
    const std::string prefix = kLaunchArgument;
    for (const std::string& arg : game.launchArgs) {
        if (arg.rfind(prefix, 0) != 0) continue;
        // An argument that cannot be parsed does not stop the search, so a later valid one is
        // still used.
        if (auto p = parseNotificationPayload(arg.substr(prefix.size()))) return p;
        logLine("push: the launch notification is not JSON; it is ignored");
    }
    return std::nullopt;
}

void handleLaunchNotification(Game& game, const NotificationPayload& payload) {
    trackEvent(game, "launchArgs", "push");
    // The flag must be set before the payload is handled: at 800 ms it is still on, so triggerPush
    // runs the actions without an alert. A remote message handled before 10000 ms skips the alert
    // as well.
    game.options.pushItWasSuspended = true;
    Scheduler& timer = game.stage().scheduler();
    timer.after(10000, [&game] { game.options.pushItWasSuspended = false; });
    timer.after(800, [&game, payload] { triggerPush(game, payload); });
}

void loadPushRegistration(Game& game) {
    NotificationService& service = notificationService(game);
    service.onRegistration = [&game](const std::string& token) {
        trackEvent(game, "remoteRegistration", "push");
        registerPushDevice(game, token);
    };
    service.onRemote = [&game](const NotificationPayload& payload) {
        trackEvent(game, "remoteDataReceived", "push");
        // The payload is captured by value, because the reference need not be valid 200 ms later.
        game.stage().scheduler().after(200, [&game, payload] { triggerPush(game, payload); });
    };
    if (auto launch = launchNotification(game)) handleLaunchNotification(game, *launch);
}

}  // namespace kb
