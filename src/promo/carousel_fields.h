#pragma once

// The more-games carousel document as the carousel reads it: the list of games for this game
// and language, each game's texts, link and icon address, and the headline. Everything comes
// from the maker's server, so a field of the wrong kind counts as absent, an id names a file
// only when it is a plain name, and a link is kept only when it is an absolute web address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "promo/remote_json.h"

namespace kb {

// One game of the carousel as its row shows it.
struct CarouselApp {
    std::string id;  // passes isIconId
    std::string name, desc, button;
    std::optional<std::string> newText;  // the "new" badge; none when absent
    std::string link;                    // an openable web address; empty when none
    std::string image;                   // the icon's address; empty when none
};

// True when `id` is 1 to 64 of A–Z, a–z, 0–9, "_" and "-": the ids that name an icon file.
bool isIconId(std::string_view id);

// The ids of the list, in order: the first of order_<code>_<language>, order_<code>,
// order_<language>, order that is a list (entries that are not texts skipped). Empty when
// none is.
std::vector<std::string> carouselOrder(const nlohmann::json& document, const std::string& gameCode,
                                       const std::string& language, FieldReport* report = nullptr);

// The games to show, in list order: ids with a record (an object) in `apps`. Ids that are not
// file names are left out and listed in `refused`; ids without a record are skipped. On
// Android the Android links come first when the record has `android_link_en`.
std::vector<CarouselApp> carouselApps(const nlohmann::json& document, const std::string& gameCode,
                                      const std::string& language, bool android,
                                      std::vector<std::string>* refused = nullptr,
                                      FieldReport* report = nullptr);

// headline_<language>, else headline_en, else the built-in headline.
std::string carouselHeadline(const nlohmann::json& document, const std::string& language);

// What the game would ignore or refuse in a carousel document, one line per field, for the
// content tool that checks a document before the maker publishes it.
std::vector<std::string> carouselDocumentIssues(const nlohmann::json& document);

}  // namespace kb
