/*
 * Turns the bonus document into lookup tables and keeps the tables in force, together with the
 * badge text, in one shared state. The remote cycle drives it through two handlers: acceptance
 * locks the named actions again and works out the badge text, while coming into force replaces the
 * tables. The rest of the game reaches the state through the functions installed in game.features.
 * Each handler decodes the document for itself, so the reset list and the icon fields act on
 * acceptance and are not stored with the tables.
 */
#include "promo/online_bonus.h"

#include <cmath>
#include <memory>

#include "core/game.h"
#include "promo/remote_config.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"

namespace kb {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// action → text of a map field; entries that are not texts are skipped.
std::map<std::string, std::string> textMap(const nlohmann::json& map, FieldReport* report,
                                           const std::string& path) {
    std::map<std::string, std::string> texts;
    for (const auto& [action, value] : map.items()) {
        if (value.is_string())
            texts[action] = value.get<std::string>();
        else
            note(report, path + "." + action, "is not a text: ignored");
    }
    return texts;
}

// A whole number is written without a fraction, so 3.0 gives "3", while 2.5 keeps the form JSON
// prints. The bound of 1e15 keeps the cast within long long and within the whole numbers a double
// holds exactly.
std::string numberText(const nlohmann::json& n) {
    const double d = n.get<double>();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    return n.dump();
}

// Owned by the functions in game.features. It owns the cycle in turn, so the cycle's handlers hold
// it weakly; a strong pointer there would close a ring that is never freed.
struct OnlineBonusState {
    std::shared_ptr<RemoteConfigCycle> cycle;
    std::optional<OnlineBonus> inForce;  // bonusCoinsOnline
    std::optional<std::string> bonusActionsAvailable;
};

// On acceptance: reopen the named actions, then set the count of open actions over the list in
// force until now.
void accept(Game& game, OnlineBonusState& state, const nlohmann::json& document) {
    const OnlineBonusDocument d = decodeOnlineBonus(document);
    if (game.db)
        for (const std::string& action : d.resetBonusActions) game.db->lock("bonus_" + action);
    // The flag is tested first, so it wins over iconInfo, and it empties the badge text instead of
    // leaving the former one.
    if (d.dontUpdateIconInfo) {
        state.bonusActionsAvailable.reset();
    } else if (d.iconInfo) {
        state.bonusActionsAvailable = d.iconInfo;
    } else {
        // An action that is not unlocked counts as open: three actions with one unlocked give "2".
        // The actions locked again above count too when the list names them, so the locking has to
        // come first. With none open the text is "0", not absent.
        int open = 0;
        for (const std::string& action :
             effectiveBonusActions(state.inForce, game.options, game.language))
            if (!game.db || !game.db->isUnlocked("bonus_" + action)) ++open;
        state.bonusActionsAvailable = std::to_string(open);
    }
}

}  // namespace

OnlineBonusDocument decodeOnlineBonus(const nlohmann::json& document, FieldReport* report) {
    OnlineBonusDocument d;
    if (!document.is_object()) {
        note(report, "(document)", "is not a JSON object: unusable");
        return d;
    }
    for (const auto& [key, value] : document.items()) {
        // Lists are stored under their whole key, "bonusActions_en" for example, unlike texts and
        // links, which are stored under the language alone.
        if (key == "bonusActions" || startsWith(key, "bonusActions_")) {
            if (auto list = textListField(document, key, report))
                d.bonus.actionLists[key] = std::move(*list);
        } else if (key == "bonusActionsValuesReveals") {
            if (!field(document, key, JsonKind::map, report)) continue;
            // One bad amount drops that action only: 0 or 1001 is left out and the other actions
            // keep theirs.
            for (const auto& [action, amount] : value.items())
                if (auto n = wholeNumberIn(amount, 1, 1000, report, key + "." + action))
                    d.bonus.valuesReveals[action] = *n;
        } else if (key == "bonusActionsColors") {
            if (!field(document, key, JsonKind::map, report)) continue;
            for (const auto& [action, colour] : value.items())
                if (auto c = colorFrom(colour, report, key + "." + action))
                    d.bonus.colors[action] = *c;
        } else if (startsWith(key, "bonusActionsText_")) {
            // 17 is the length of "bonusActionsText_", so "bonusActionsText_en" is stored under
            // "en"; the links below cut 18 for their longer prefix. Both numbers must follow the
            // prefixes if those change.
            if (field(document, key, JsonKind::map, report))
                d.bonus.texts[key.substr(17)] = textMap(value, report, key);
        } else if (startsWith(key, "bonusActionsLinks_")) {
            if (!field(document, key, JsonKind::map, report)) continue;
            // Only web addresses are opened from server data; another scheme could start any
            // app or file on the device. Such a link is kept apart: its action opens nothing
            // and pays nothing (falling back to the game's own link would pay for a link the
            // maker never meant).
            std::map<std::string, std::string> links, refused;
            for (auto& [action, link] : textMap(value, report, key)) {
                if (isOpenableServerLink(link)) {
                    links[action] = link;
                } else {
                    refused[action] = link;
                    note(report, key + "." + action,
                         "is not an http or https address: refused, the action opens nothing "
                         "and pays nothing");
                }
            }
            // The language gets its entry even when each of its links was refused, whereas
            // refusedLinks has one only when there is something in it.
            d.bonus.links[key.substr(18)] = std::move(links);
            if (!refused.empty()) d.bonus.refusedLinks[key.substr(18)] = std::move(refused);
        } else if (key == "resetBonusActions") {
            if (auto list = textListField(document, key, report))
                d.resetBonusActions = std::move(*list);
        } else if (key == "iconInfo") {
            if (value.is_string())
                d.iconInfo = value.get<std::string>();
            else if (value.is_number())
                d.iconInfo = numberText(value);
            else
                note(report, key, "is neither a number nor a text: ignored");
        } else if (key == "dontUpdateIconInfo") {
            if (const nlohmann::json* flag = field(document, key, JsonKind::boolean, report))
                d.dontUpdateIconInfo = flag->get<bool>();
        } else if (key != "date") {
            note(report, key, "is not a field of this document: ignored");
        }
    }
    return d;
}

void loadOnlineBonus(Game& game) {
    auto state = std::make_shared<OnlineBonusState>();
    std::weak_ptr<OnlineBonusState> weak = state;
    RemoteHandlers handlers;
    handlers.onAccept = [&game, weak](const nlohmann::json& document, const nlohmann::json*) {
        if (auto s = weak.lock()) accept(game, *s, document);
    };
    handlers.onInForce = [&game, weak](const nlohmann::json& document) {
        auto s = weak.lock();
        if (!s) return;
        // Replaces the tables as a whole, so an action missing from the new document does not keep
        // its former colour, amount or link.
        s->inForce = decodeOnlineBonus(document).bonus;
        trackEvent(game, "loadedCorrectly", onlineBonusRemote().category);
    };
    state->cycle = RemoteConfigCycle::create(game, onlineBonusRemote(), std::move(handlers));

    // These functions share ownership of the state and so keep the cycle alive. The handlers above
    // refer to the game directly, so it must outlive the cycle.
    game.features.checkOnlineBonusCoins = [state](Game&) { state->cycle->check(); };
    game.features.bonusActionsAvailable = [state](Game&) { return state->bonusActionsAvailable; };
    game.features.clearBonusActionsAvailable = [state](Game&) {
        state->bonusActionsAvailable.reset();
    };
    game.features.onlineBonus = [state](Game&) { return state->inForce; };
}

}  // namespace kb
