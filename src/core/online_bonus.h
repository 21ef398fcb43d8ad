#pragma once

// The online bonus configuration as the hints menu reads it. The layer that fetches the
// document decodes it into this shape (fields it does not hold stay empty) and hands it out
// through `FeatureHooks::onlineBonus`; until a document is in force the hook answers nothing and
// every reader uses the local tables of Options.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace kb {

struct Options;

struct OnlineBonus {
    // The action lists by their document key: "bonusActions" and the more specific
    // "bonusActions_<game code>_<language>", "bonusActions_<game code>", "bonusActions_<language>".
    // Entries that are not text are skipped by the decoder.
    std::map<std::string, std::vector<std::string>> actionLists;
    // bonusActionsValuesReveals: action → reveals shown and granted. Only whole numbers from 1 to
    // 1000 are kept; the decoder drops the others, so a bad value falls back to the local one.
    std::map<std::string, int> valuesReveals;
    // bonusActionsColors: action → button tint (only entries of three numbers 0..255).
    std::map<std::string, Color> colors;
    // bonusActionsText_<language>: language code → action → label.
    std::map<std::string, std::map<std::string, std::string>> texts;
    // bonusActionsLinks_<language>: language code → action → link, for links that may be
    // opened (http and https addresses).
    std::map<std::string, std::map<std::string, std::string>> links;
    // The links of bonusActionsLinks_<language> that the decoder refused (another scheme, a
    // space or control character): their actions open nothing and pay nothing.
    std::map<std::string, std::map<std::string, std::string>> refusedLinks;
};

// The effective action list: the first of "bonusActions_<game code>_<language>",
// "bonusActions_<game code>", "bonusActions_<language>", "bonusActions" that `online` holds;
// else the local list options.tables().bonusActions.
std::vector<std::string> effectiveBonusActions(const std::optional<OnlineBonus>& online,
                                               const Options& options, const std::string& language);

// The per-language text or link of `action` in `byLanguage`: the current language's map first,
// then the English one; nothing when neither names the action.
std::optional<std::string> onlineBonusText(
    const std::map<std::string, std::map<std::string, std::string>>& byLanguage,
    const std::string& action, const std::string& language);

// Whether the link `online` gives `action` (read as onlineBonusText reads: the current
// language, then English) is one the decoder refused, so the action must open and pay nothing.
bool onlineBonusLinkRefused(const OnlineBonus& online, const std::string& action,
                            const std::string& language);

}  // namespace kb
