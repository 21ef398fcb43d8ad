/*
 * Forwards calls from the screens and start-up to subsystems that may be absent. Engagement and
 * screen calls go through the hooks in game.features, social calls through game.fbHelper, and both
 * are tested on every call, so a subsystem that loads later takes over without its callers
 * changing. When the target is absent, most calls just log a line, while those that owe the caller
 * an answer still give one: a failure, nothing, or an empty group.
 */
#include "core/seams.h"

#include "core/game.h"

namespace kb {

namespace {
// Goes through Game::print, so in a release build an absent subsystem leaves no trace in the log.
void seam(Game& game, const std::string& what) {
    game.print("seam: " + what + " (not built yet)");
}
}  // namespace

void displayPromo(Game& game) {
    // An empty std::function throws when called, hence the test before the call; the other hooks
    // here follow the same pattern.
    if (game.features.displayPromo) return game.features.displayPromo(game);
    seam(game, "displayPromo");
}
void showPromoAlert(Game& game) {
    if (game.features.showPromoAlert) return game.features.showPromoAlert(game);
    seam(game, "showPromoAlert");
}
void offerRating(Game& game, int every) {
    if (game.features.offerRating) return game.features.offerRating(game, every);
    seam(game, "offerRating(" + std::to_string(every) + ")");
}
void checkOnlineBonusCoins(Game& game) {
    if (game.features.checkOnlineBonusCoins) return game.features.checkOnlineBonusCoins(game);
    seam(game, "checkOnlineBonusCoins");
}

bool fbIsLoggedIn(Game& game) {
    // Without a gateway the player counts as logged out; the null test has to come first.
    return game.fbHelper && game.fbHelper->logged();
}
void fbLogin(Game& game, const std::string& source) {
    if (game.fbHelper)
        game.fbHelper->login(source, nullptr);
    else
        seam(game, "fbLogin " + source);
}
void fbLogout(Game& game, bool silent, const std::string& source) {
    if (game.fbHelper)
        game.fbHelper->logOut(source, silent);
    else
        seam(game, "fbLogout " + source);
}

void showCoinsAlert(Game& game, const std::string& source) {
    if (game.features.showCoinsAlert) return game.features.showCoinsAlert(game, source);
    seam(game, "showCoinsAlert " + source);
}
void getUsersFriendsList(Game& game, const std::string& source) {
    if (game.features.getUsersFriendsList) return game.features.getUsersFriendsList(game, source);
    seam(game, "getUsersFriendsList " + source);
}
void fbPostScore(Game& game, int score) {
    if (game.fbHelper)
        game.fbHelper->postScore(score, nullptr);
    else
        seam(game, "fbPostScore " + std::to_string(score));
}
void fbPostStory(Game& game, const std::string& action, const std::string& parameter,
                 const std::string& objectUrl) {
    if (game.fbHelper)
        game.fbHelper->postStory(action, {{parameter, objectUrl}}, nullptr);
    else
        seam(game, "fbPostStory " + action + " " + parameter + "=" + objectUrl);
}
void fbPostMessage(Game& game, const FbPostMessage& post,
                   std::function<void(bool success)> listener) {
    if (game.fbHelper) {
        // The listener is captured by copy because the answer can arrive after this function has
        // returned. Only the success flag is passed on, and an empty listener is skipped.
        game.fbHelper->postMessage(post, [listener](const FbResult& r) {
            if (listener) listener(r.success);
        });
        return;
    }
    seam(game, "fbPostMessage " + post.id);
    // Failure is reported through a zero-delay timer, not directly, so the listener runs on a
    // later frame here too and callers need only one order of events.
    if (listener) game.stage().root().after(0, [listener] { listener(false); });
}
std::optional<std::string> bonusActionsAvailable(Game& game) {
    // Unlike its neighbours, this one logs nothing when the hook is empty; the caller just gets no
    // count.
    if (game.features.bonusActionsAvailable) return game.features.bonusActionsAvailable(game);
    return std::nullopt;
}

void showBuyMenu(Game& game, const std::string& source) {
    showCoinsAlert(game, source);
}
NodePtr createCarousel(Game& game) {
    if (game.features.createCarousel) return game.features.createCarousel(game);
    // The fallback is an empty named group, not null, so the menu can place it like a real
    // carousel.
    seam(game, "createCarousel");
    // The carousel places its rows in screen coordinates: the container stays at the origin.
    auto g = newGroup();
    g->name = "carousel";
    return g;
}
void fbHelperLogin(Game& game, const std::string& id, std::function<void(bool success)> listener) {
    if (game.fbHelper) {
        game.fbHelper->login(id, [listener](const FbResult& r) {
            if (listener) listener(r.success);
        });
        return;
    }
    seam(game, "fbHelperLogin " + id);
    // The same deferred failure as in fbPostMessage, so a button's listener is answered even
    // without a gateway.
    if (listener) game.stage().root().after(0, [listener] { listener(false); });
}

}  // namespace kb
