#pragma once

// How a promotion or an alert promotion with a frequency comes back at later checks: a show is
// due at every check whose counter is divisible by the frequency, and the shows stop at a cap.
// One state machine for both features, so their repeats cannot drift apart.

#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "promo/promo_fields.h"

namespace kb::promo {

struct RepeatSchedule {
    std::optional<long long> frequency;  // 1..kFrequencyMax; none: no repeats
    long long counter = 0;               // a repeat is due when divisible by frequency
    long long shows = 0;
    long long cap = kTotalTimesMax;

    // Whether this check is a repeat's turn.
    bool due() const { return frequency && counter % *frequency == 0; }
    // Moves on to the next check; the counter never wraps.
    void advance() { increment(counter); }
    // Whether another show stays within the cap.
    bool mayShow() const { return shows < cap; }
    void countShow() { increment(shows); }

  private:
    static void increment(long long& n) {
        if (n < std::numeric_limits<long long>::max()) ++n;
    }
};

// The record's frequency, when it is a whole number from 1 to kFrequencyMax.
inline std::optional<long long> frequencyOf(const Json& record) {
    return wholeNumericField(record, "frequency", 1, kFrequencyMax);
}

// The record `id` of the document's "promotions" map, when both are maps.
inline const Json* promotionRecord(const Json& doc, const std::string& id) {
    const Json* promotions = field(doc, "promotions", JsonKind::map);
    return promotions ? field(*promotions, id, JsonKind::map) : nullptr;
}

}  // namespace kb::promo
