#pragma once

// The push module: registers the device with the push service when the platform reports its
// token, hands push messages to the payload handler, and handles a start from a notification.
// Loaded on platforms other than Android only.

#include <optional>
#include <string>

#include "platform/notifications.h"

namespace kb {

struct Game;

// The registration request's JSON body for `deviceToken` (the token is in it, and nowhere
// else the game writes).
std::string pushRegistrationBody(Game& game, const std::string& deviceToken);

// Sends the registration POST to "<pushHost>/json/1.3/registerDevice". Tracks ("push",
// "succesfulRegistration") for a 2xx answer and ("push", "errorRegistration") for anything
// else: no answer, another status, a push host that is not https. Nothing is retried.
void registerPushDevice(Game& game, const std::string& deviceToken);

// The notification the game was started from: the platform's launch notification, else a
// launch argument "notification=<payload JSON>".
std::optional<NotificationPayload> launchNotification(Game& game);

// Runs the launch handling for `payload`: tracks ("push", "launchArgs"), sets
// options.pushItWasSuspended and clears it 10000 ms later, and hands the payload to the
// handler after 800 ms.
void handleLaunchNotification(Game& game, const NotificationPayload& payload);

// Installs the push listeners and, when the game was started from a notification, the launch
// handling.
void loadPushRegistration(Game& game);

}  // namespace kb
