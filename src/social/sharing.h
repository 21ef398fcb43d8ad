#pragma once

// Sharing through the phone's own composers: a tweet with the game's link and a text message.
// The texts come from the callers, already filled in (replaceMessage). The player sends the
// message in the composer; the game hears only whether it could be shown and how it ended.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kb {

struct Game;

// Opens the Twitter composer with `message` and the game's tweet link (`options.twitterUrl`).
// When `fileName` is given it must open in `directory` (default: the resource directory), or
// the call returns false at once and shows nothing. Otherwise returns true: `onSent` runs once
// when the player sends the tweet; a tweet that is cancelled or fails shows "tweeterror", and a
// device without a Twitter composer shows "notwitterfound". Tracks ("share", "twitter").
bool postToTwitter(Game& game, const std::string& message, const std::string& fileName = "",
                   const std::optional<std::filesystem::path>& directory = std::nullopt,
                   std::function<void()> onSent = {});

// Opens the SMS composer with `body`. Returns false, showing "nosmsfound", when no SMS composer
// can be shown; true as soon as it is shown, whatever the player does next (tracks ("share",
// "sms")). `onSent` runs once when the message is sent; cancelled or failed shows "smserror".
bool postSMS(Game& game, const std::string& body, std::function<void()> onSent = {});

// Start-up: sharing needs the composers of the game's services (logged when there are none).
void loadSharing(Game& game);

}  // namespace kb
