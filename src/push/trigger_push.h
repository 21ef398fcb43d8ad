#pragma once

// The one handler of notification payloads, local or push: it runs the payload's actions at
// once when the game has just come back because of it, and asks the player first when it
// arrived while the game was in front.

#include <optional>
#include <string>

#include "platform/notifications.h"

namespace kb {

struct Game;

// The payload fields the game acts on, checked: a link only when it is an absolute http or
// https address, a reward only as a whole number from 1 to kMaxPushCoins. Anything else in
// the field counts as absent (logged).
struct PushActions {
    std::optional<std::string> url;
    bool rate = false;
    int coins = 0;  // 0: no reward
};
inline constexpr int kMaxPushCoins = 1000;
PushActions readPushActions(const NotificationPayload& payload);

// The payload handler `triggerPush`. Stores the link in options.theCurrentPushUrl; then, when
// options.pushItWasSuspended is true, runs the actions with src "regular"; otherwise plays
// "pushsound" and shows the native alert (through the modal queue), whose OK button runs them
// with src "alert" and, for a payload without actions, takes the player to the next puzzle.
void triggerPush(Game& game, const NotificationPayload& payload);

// The payload actions: tracks ("push", "pushaction_<src>"), then opens the link, the rating
// page and, 3000 ms later, grants the reward (reveals, or coins under options.forceCoinBonus)
// with the received popup. With src "regular" a reward is announced at once by a status
// message ("push_gift_reason") that says it comes from the reminder.
void runPushActions(Game& game, const PushActions& actions, const std::string& src);

}  // namespace kb
