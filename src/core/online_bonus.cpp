/*
 * Resolves what a bonus action offers: which actions are listed, an action's text or link, and
 * whether its link was refused. Each lookup walks from the most specific source to the most
 * general and stops at the first hit, so a narrower entry hides a broader one.
 */
#include "core/online_bonus.h"

#include "core/options.h"

namespace kb {

std::vector<std::string> effectiveBonusActions(const std::optional<OnlineBonus>& online,
                                               const Options& options,
                                               const std::string& language) {
    if (online) {
        const std::string& code = options.tables().quorvelID;
        for (const std::string& key :
             {"bonusActions_" + code + "_" + language, "bonusActions_" + code,
              "bonusActions_" + language, std::string("bonusActions")}) {
            auto it = online->actionLists.find(key);
            // A key that is present wins even with an empty list, which then means no actions
            // rather than the local table.
            if (it != online->actionLists.end()) return it->second;
        }
    }
    return options.tables().bonusActions;
}

std::optional<std::string> onlineBonusText(
    const std::map<std::string, std::map<std::string, std::string>>& byLanguage,
    const std::string& action, const std::string& language) {
    for (const std::string& code : {language, std::string("en")}) {
        auto table = byLanguage.find(code);
        if (table == byLanguage.end()) continue;
        auto it = table->second.find(action);
        if (it != table->second.end()) return it->second;
    }
    return std::nullopt;
}

bool onlineBonusLinkRefused(const OnlineBonus& online, const std::string& action,
                            const std::string& language) {
    for (const std::string& code : {language, std::string("en")}) {
        auto refused = online.refusedLinks.find(code);
        // One language is settled before the next is looked at: an accepted link in the current
        // language answers false even if the English one was refused.
        if (refused != online.refusedLinks.end() && refused->second.count(action)) return true;
        auto allowed = online.links.find(code);
        if (allowed != online.links.end() && allowed->second.count(action)) return false;
    }
    return false;
}

}  // namespace kb
