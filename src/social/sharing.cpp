/*
 * Hands tweets and text messages to the device's composers and turns their outcome into a callback
 * or a status text. Both calls go through the same listener; they differ when no composer can be
 * shown, where a tweet still counts as handled and an SMS does not.
 */
#include "social/sharing.h"

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/analytics.h"
#include "toolkit/json_files.h"
#include "toolkit/plates.h"

namespace kb {

namespace {

void status(Game& game, const std::string& key) {
    // Without a language table the key itself is shown.
    showStatus(game, game.lang ? game.lang->get(key) : key);
}

// What the composer's outcome means: only a sent message calls the caller's function, since a
// caller pays for it (a bonus action's reveals); everything else tells the player it did not go.
ComposerListener outcome(Game& game, const char* errorKey, std::function<void()> onSent) {
    // The listener runs after this function has returned, so it keeps a pointer to the game, which
    // must outlive the composer. `errorKey` is kept as a bare pointer too and has to be a literal.
    Game* g = &game;
    return [g, errorKey, onSent = std::move(onSent)](const std::string& action) {
        if (action == kComposerSent) {
            if (onSent) onSent();
            return;
        }
        if (action != kComposerCancelled) g->print("sharing: the composer ended with " + action);
        status(*g, errorKey);
    };
}

}  // namespace

bool postToTwitter(Game& game, const std::string& message, const std::string& fileName,
                   const std::optional<std::filesystem::path>& directory,
                   std::function<void()> onSent) {
    // Refused before the composer is asked, so false means nothing was shown or tracked.
    if (!fileName.empty() && !checkIfFileExists(game, fileName, directory)) return false;
    Composers* composers = game.services.composers.get();
    const bool shown =
        composers && composers->showTwitter(message, {game.options.tables().twitterUrl},
                                            outcome(game, "tweeterror", std::move(onSent)));
    // The share is tracked and true returned even here; the status text alone tells the player.
    if (!shown) status(game, "notwitterfound");
    trackEvent(game, "twitter", "share");
    return true;
}

bool postSMS(Game& game, const std::string& body, std::function<void()> onSent) {
    Composers* composers = game.services.composers.get();
    if (!composers || !composers->showSms(body, outcome(game, "smserror", std::move(onSent)))) {
        // Unlike the tweet, this leaves before the tracking.
        status(game, "nosmsfound");
        return false;
    }
    trackEvent(game, "sms", "share");
    return true;
}

void loadSharing(Game& game) {
    if (!game.services.composers) game.print("sharing: no composers on this device");
}

}  // namespace kb
