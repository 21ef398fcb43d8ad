#include "push/trigger_push.h"

#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "platform/log.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/modal_queue.h"
#include "toolkit/plates.h"
#include "toolkit/sound.h"

namespace kb {

namespace {

// A reward amount the game accepts: a whole number from 1 to the cap, integer or not.
int rewardAmount(const nlohmann::json& v) {
    if (!v.is_number()) return 0;
    const double d = v.get<double>();
    // The limits are tested before the cast, and 0 serves as "no reward": 5.0 gives 5, while 2.5,
    // 0 and the text "100" give 0.
    if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > kMaxPushCoins) return 0;
    return static_cast<int>(d);
}

}  // namespace

PushActions readPushActions(const NotificationPayload& payload) {
    PushActions a;
    const nlohmann::json& c = payload.custom;
    if (!c.is_object()) return a;
    if (auto u = c.find("url"); u != c.end()) {
        if (u->is_string() && isWebLink(u->get<std::string>()))
            a.url = u->get<std::string>();
        else
            logLine("push: the payload's link is not an http or https address; it is ignored");
    }
    // Only the boolean true asks for a rating; 1 or "true" does not.
    if (auto r = c.find("rate"); r != c.end()) a.rate = r->is_boolean() && r->get<bool>();
    if (auto n = c.find("coins"); n != c.end()) {
        a.coins = rewardAmount(*n);
        if (a.coins == 0)
            logLine("push: the payload's reward is not a whole number from 1 to 1000");
    }
    return a;
}

void runPushActions(Game& game, const PushActions& actions, const std::string& src) {
    trackEvent(game, "pushaction_" + src, "push");
    if (actions.url) {
        trackEvent(game, "url_" + src, "push");
        trackEvent(game, "openUrl", "push");
        const std::string link =
            game.options.theCurrentPushUrl.value_or(game.options.tables().pushUrl);
        game.options.theCurrentPushUrl.reset();
        // A link that cannot be opened is not reported.
        if (game.services.urls) game.services.urls->openURL(link);
    }
    if (actions.rate) {
        trackEvent(game, "rate_" + src, "push");
        if (game.features.rateTheApp)
            game.features.rateTheApp(game, "push");
        else if (game.services.urls)
            game.services.urls->openURL(game.options.tables().rateLink);
    }
    if (actions.coins > 0) {
        trackEvent(game, "coins_" + src, "push");
        const int amount = actions.coins;
        // Acting without the alert (the player came back through the reminder, or it fell due
        // while the game was closed), the gift would come out of nowhere: say where from.
        if (src == "regular" && game.lang)
            showStatus(game,
                       fillPlaceholders(game.lang->get("push_gift_reason"), {{"XAMOUNTX", amount}}),
                       std::nullopt, std::nullopt, 3000);
        // The grant belongs to no screen: a view rebuilt in these three seconds must not
        // cancel it.
        game.stage().scheduler().after(3000, [&game, amount] {
            playFX(game, "ka_ching");
            if (!game.db) return;
            if (game.options.tables().forceCoinBonus)
                game.db->changeCoins(amount);
            else
                game.db->changeReveals(amount);
        });
    }
}

void triggerPush(Game& game, const NotificationPayload& payload) {
    const PushActions actions = readPushActions(payload);
    game.options.theCurrentPushUrl = actions.url;
    if (game.options.pushItWasSuspended) {
        runPushActions(game, actions, "regular");
        return;
    }
    playFX(game, "pushsound");
    trackEvent(game, "showAlert", "push");
    if (!game.services.alerts) return;
    AlertRequest alert;
    alert.title = game.lang->get("title");
    alert.message = payload.alert;
    alert.buttons = {game.lang->get("cancel_btn"), game.lang->get("ok_btn")};
    // A reminder without actions ("Your next puzzle is waiting!") is not a dead button: OK
    // takes the player there.
    const bool plain = !actions.url && !actions.rate && actions.coins == 0;
    alert.onComplete = [&game, actions, plain](int index) {
        if (index != 2) {
            trackEvent(game, "cancelPressedAlert", "push");
            return;
        }
        runPushActions(game, actions, "alert");
        if (plain && game.screens.playNextPuzzle) game.screens.playNextPuzzle(game);
    };
    queueAlert(game, std::move(alert));
}

}  // namespace kb
