#pragma once

// Reading the fields of the maker's promotion documents, with the field readers every remote
// document shares (promo/remote_json.h). Everything a server sends is checked for its type
// where it is used: a field of the wrong type counts as absent, so one bad field
// never stops the rest of a document from working. The same checks list what a document would
// lose, for the content tool that checks a document before it is published.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "promo/remote_json.h"

namespace kb {

struct Game;

namespace promo {

using Json = nlohmann::json;

// The entry the document's "promopairs" names for this game and language (nothing without a
// usable "promopairs" object).
std::optional<std::string> promoPairsEntry(const Json& doc, const std::string& gameCode,
                                           const std::string& language);

// The action link of a promotion or alert record: on Android androidLink_<language>,
// androidLink_en, androidLink, then link_en; elsewhere link_<language>, then link_en.
std::optional<std::string> recordLink(const Json& record, bool android,
                                      const std::string& language);

// Limits of the numbers the documents carry.
inline constexpr long long kFrequencyMax = 1000;      // frequency, campaignfrequency
inline constexpr long long kRewardMax = 1000;         // a promotion's coins
inline constexpr long long kLockSecondsMax = 3600;    // locktime_paid
inline constexpr long long kTotalTimesMax = 1000000;  // totaltimes (also its default)
inline constexpr int kCampaignFrequencyDefault = 5;

// Whether a link from server data may be opened: an absolute http or https address, the
// store's rating link, or one of the game's fixed links built from its settings. Anything
// else is refused with a debug line.
bool isOpenableServerLink(const Game& game, const std::string& link);
// Opens `link` when isOpenableServerLink allows it; false when refused or not opened.
bool openServerLink(Game& game, const std::string& link);

// Every field of a promotions document ("pios.txt", "p_android.txt") that the game would
// ignore or reject, one readable line each; empty when everything is usable. The `date` is the
// cycle's to check, not this one's.
std::vector<std::string> promotionsDocumentIssues(const Json& doc);
// The same for an alert promotions document ("pa_ios.txt", "pa_android.txt").
std::vector<std::string> alertPromotionsDocumentIssues(const Json& doc);

}  // namespace promo
}  // namespace kb
