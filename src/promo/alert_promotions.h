#pragma once

// Alert promotions: a native two-button alert whose texts and action the maker's server sets.
// A new document presents its alert at once (unless "displayfor": "free"); an alert with a
// frequency is presented again at every N-th later check, at most `totaltimes` times per repeat
// state, from memory or, after a restart, from the cached document "pac.cfg".

#include <memory>
#include <optional>
#include <string>

#include "promo/promo_fields.h"
#include "promo/repeat_schedule.h"

namespace kb {

struct Game;

struct AlertRepeatState {
    std::optional<promo::Json> document;  // the document in use
    std::string current;                  // its selected alert id
    promo::RepeatSchedule repeat;         // its cap holds without a frequency too
};

class AlertPromotions : public std::enable_shared_from_this<AlertPromotions> {
  public:
    explicit AlertPromotions(Game& game) : game_(game) {}

    // Step 6 of a check: `doc` has a new date (the repeat state is cleared first). True when
    // its raw text is to be kept in "pac.cfg" (the check cycle writes it): an alert with a
    // frequency, or a document that hides the alert.
    bool onNewDocument(const promo::Json& doc);
    // The check that found no new document.
    void repeatCheck();
    // Forgets the repeat state (a document with a new date arrived).
    void clearRepeatState() { state_ = {}; }

    const AlertRepeatState& state() const { return state_; }

  private:
    void takeRepeatState(const promo::Json& doc, const std::string& id, long long frequency,
                         const promo::Json& record);
    void cappedShow(const promo::Json& record);
    // Queues the alert of `record`; false when the same alert is waiting or open already.
    bool present(const promo::Json& record);
    void track(const std::string& action, const std::string& category = "promoalertdebug");

    Game& game_;
    AlertRepeatState state_;
};

// The texts and the link an alert record presents, each missing one taking its default.
struct AlertTexts {
    std::string title, message, action, dismiss, link;
};
AlertTexts alertTextsFor(const Game& game, const promo::Json& record);

}  // namespace kb
