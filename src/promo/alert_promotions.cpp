#include "promo/alert_promotions.h"

#include <limits>

#include "core/game.h"
#include "platform/atomic_file.h"
#include "promo/rating_prompt.h"
#include "toolkit/analytics.h"
#include "toolkit/json_files.h"
#include "toolkit/modal_queue.h"

namespace kb {

namespace {

constexpr const char* kCacheFile = "pac.cfg";

void saturatingIncrement(long long& n) {
    if (n < std::numeric_limits<long long>::max()) ++n;
}

std::optional<long long> frequencyOf(const promo::Json& record) {
    return wholeNumericField(record, "frequency", 1, promo::kFrequencyMax);
}

long long capOf(const promo::Json& record) {
    return wholeNumericField(record, "totaltimes", 0, promo::kTotalTimesMax)
        .value_or(promo::kTotalTimesMax);
}

const promo::Json* recordFor(const promo::Json& doc, const std::string& id) {
    const promo::Json* promotions = field(doc, "promotions", JsonKind::map);
    return promotions ? field(*promotions, id, JsonKind::map) : nullptr;
}

}  // namespace

AlertTexts alertTextsFor(const Game& game, const promo::Json& record) {
    const std::string& lang = game.language;
    AlertTexts t;
    t.title = localizedText(record, "headline", lang).value_or("Check it out!");
    t.message =
        localizedText(record, "textcontent", lang).value_or("Check out more cool apps by Quorvel!");
    t.action = localizedText(record, "button1", lang).value_or("OK");
    t.dismiss = localizedText(record, "button2", lang).value_or("Cancel");
    const std::string fallback =
        game.settings.get("defaultAlertLink", game.settings.get("redirectHost") + "/alertlink");
    t.link = promo::recordLink(record, game.device.isAndroid, lang).value_or(fallback);
    return t;
}

void AlertPromotions::track(const std::string& action, const std::string& category) {
    trackEvent(game_, action, category);
}

void AlertPromotions::takeRepeatState(const promo::Json& doc, const std::string& id,
                                      long long frequency, const promo::Json& record) {
    state_ = {};
    state_.document = doc;
    state_.current = id;
    state_.frequency = frequency;
    state_.counter = frequency;
    state_.shows = 0;
    state_.cap = capOf(record);
}

bool AlertPromotions::onNewDocument(const promo::Json& doc) {
    clearRepeatState();
    auto id = promo::promoPairsEntry(doc, game_.options.tables().quorvelID, game_.language);
    if (!id || *id == "none" || *id == "hide") {
        track("cancel_currentisHide");
        // Kept, so that a restart does not repeat an alert from an older document.
        return true;
    }
    const promo::Json* record = recordFor(doc, *id);
    if (!record) {
        track("cancel_noimagespecified");
        return false;
    }
    const std::optional<long long> frequency = frequencyOf(*record);
    if (frequency) {
        takeRepeatState(doc, *id, *frequency, *record);
        track("frequencyexists");
    }
    if (textField(*record, "displayfor") == "free") return frequency.has_value();
    state_.shows = 0;
    state_.cap = capOf(*record);
    cappedShow(*record);
    if (state_.frequency) saturatingIncrement(state_.counter);
    return frequency.has_value();
}

void AlertPromotions::repeatCheck() {
    if (state_.document && state_.frequency) {
        if (state_.counter % *state_.frequency == 0) {
            if (const promo::Json* record = recordFor(*state_.document, state_.current))
                cappedShow(*record);
        }
        saturatingIncrement(state_.counter);
        return;
    }
    auto text = readWholeFile(game_.paths.documents / kCacheFile);
    if (!text) return;
    auto cached = getJson(game_, *text, true);
    if (!cached || !cached->is_object()) return;
    auto id = promo::promoPairsEntry(*cached, game_.options.tables().quorvelID, game_.language);
    if (!id) return;
    const promo::Json* record = recordFor(*cached, *id);
    if (!record) return;
    auto frequency = frequencyOf(*record);
    if (!frequency) return;
    takeRepeatState(*cached, *id, *frequency, *record);
    cappedShow(*recordFor(*state_.document, state_.current));
    saturatingIncrement(state_.counter);
}

void AlertPromotions::cappedShow(const promo::Json& record) {
    if (state_.shows < state_.cap) {
        // A copy of an alert still unanswered is not shown, so it does not count.
        if (present(record)) saturatingIncrement(state_.shows);
    } else {
        track("toomanytimesshown");
    }
}

bool AlertPromotions::present(const promo::Json& record) {
    if (!game_.services.alerts) return false;
    const AlertTexts t = alertTextsFor(game_, record);
    AlertRequest alert;
    alert.title = t.title;
    alert.message = t.message;
    alert.buttons = {t.dismiss, t.action};
    Game* g = &game_;
    const std::string link = t.link;
    alert.onComplete = [g, link](int index) {
        if (index != 2) {
            trackEvent(*g, "closed", "alertpromo");
            return;
        }
        if (link == "none") {
            trackEvent(*g, "noaction", "alertpromo");
        } else if (link == "rate") {
            rateTheApp(*g, "alertpromo");
            trackEvent(*g, "rate", "alertpromo");
        } else {
            promo::openServerLink(*g, link);
            trackEvent(*g, "link", "alertpromo");
        }
    };
    // The dismiss button (first) is the safe one Return presses.
    alert.safeButton = 1;
    if (!queueAlert(game_, std::move(alert))) return false;
    trackEvent(game_, "show", "alertpromo");
    return true;
}

}  // namespace kb
