/*
 * Turns a promotion document into a queued two-button alert and decides at which checks it
 * appears. A document with a new date goes through onNewDocument, which resets the state, selects
 * the record and may show it at once. A check without one goes through repeatCheck, which works
 * from memory or reloads the cached document. Both show through cappedShow, which tests the cap
 * and counts a show only when present has queued the alert. The answer comes later, in a callback
 * that reports it and acts on the link.
 */
#include "promo/alert_promotions.h"

#include "core/game.h"
#include "platform/file_writer.h"
#include "promo/rating_prompt.h"
#include "toolkit/analytics.h"
#include "toolkit/json_files.h"
#include "toolkit/modal_queue.h"

namespace kb {

namespace {

constexpr const char* kCacheFile = "pac.cfg";

// A record that yields no count here gets the maximum as its cap, not zero.
long long capOf(const promo::Json& record) {
    return wholeNumericField(record, "totaltimes", 0, promo::kTotalTimesMax)
        .value_or(promo::kTotalTimesMax);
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

// The arguments must not refer into state_: the reset on entry would destroy them before they are
// copied.
void AlertPromotions::takeRepeatState(const promo::Json& doc, const std::string& id,
                                      long long frequency, const promo::Json& record) {
    state_ = {};
    state_.document = doc;
    state_.current = id;
    state_.repeat = {frequency, frequency, 0, capOf(record)};
}

bool AlertPromotions::onNewDocument(const promo::Json& doc) {
    clearRepeatState();
    auto id = promo::promoPairsEntry(doc, game_.options.tables().quorvelID, game_.language);
    if (!id || *id == "none" || *id == "hide") {
        track("cancel_currentisHide");
        // Kept, so that a restart does not repeat an alert from an older document.
        return true;
    }
    const promo::Json* record = promo::promotionRecord(doc, *id);
    if (!record) {
        track("cancel_noimagespecified");
        return false;
    }
    const std::optional<long long> frequency = promo::frequencyOf(*record);
    if (frequency) {
        takeRepeatState(doc, *id, *frequency, *record);
        track("frequencyexists");
    }
    // "free" skips only the show on arrival. With a frequency, the state taken above still drives
    // repeatCheck; without one, this document shows nothing.
    if (textField(*record, "displayfor") == "free") return frequency.has_value();
    // Without a frequency takeRepeatState has not run, so the count and cap that cappedShow relies
    // on are set here for a one-off alert too.
    state_.repeat.shows = 0;
    state_.repeat.cap = capOf(*record);
    cappedShow(*record);
    if (state_.repeat.frequency) state_.repeat.advance();
    return frequency.has_value();
}

void AlertPromotions::repeatCheck() {
    if (state_.document && state_.repeat.frequency) {
        if (state_.repeat.due()) {
            if (const promo::Json* record =
                    promo::promotionRecord(*state_.document, state_.current))
                cappedShow(*record);
        }
        // Advances at each check, even when the cap or the queue refused the alert, so the rhythm
        // does not depend on what was shown.
        state_.repeat.advance();
        return;
    }
    // What the cycle last kept, even while its write is still on its way to the disk.
    auto text = readFile(game_.services.files.get(), game_.paths.documents / kCacheFile);
    if (!text) return;
    auto cached = getJson(game_, *text, true);
    if (!cached || !cached->is_object()) return;
    auto id = promo::promoPairsEntry(*cached, game_.options.tables().quorvelID, game_.language);
    if (!id) return;
    const promo::Json* record = promo::promotionRecord(*cached, *id);
    if (!record) return;
    auto frequency = promo::frequencyOf(*record);
    if (!frequency) return;
    // The first check after a restart shows without asking due(), and the count starts at zero
    // again: with "totaltimes" 2, two shows before the restart still leave two after it.
    takeRepeatState(*cached, *id, *frequency, *record);
    cappedShow(*promo::promotionRecord(*state_.document, state_.current));
    state_.repeat.advance();
}

void AlertPromotions::cappedShow(const promo::Json& record) {
    if (state_.repeat.mayShow()) {
        // A copy of an alert still unanswered is not shown, so it does not count.
        if (present(record)) state_.repeat.countShow();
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
    // The callback runs after present has returned, so it holds its own copy of the link and
    // nothing of this object or the record; the Game must outlive the alert.
    Game* g = &game_;
    const std::string link = t.link;
    alert.onComplete = [g, link](int index) {
        // Buttons are numbered from 1 in the order given above, so 2 is the action and any other
        // result counts as closed.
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
