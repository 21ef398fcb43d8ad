/*
 * Picks links and promotion ids out of the promotion documents, decides which links may be opened,
 * and lists what is wrong in a document before it is used. The two document checks gather one line
 * of text per problem and change nothing; an empty result means they found none. Both first fetch
 * the top-level maps, then compare the pairs with the records they name, then go through the
 * records one by one. The link gate stands apart from this: it needs the running game, because the
 * game's own links are accepted besides web addresses.
 */
#include "promo/promo_fields.h"

#include "core/game.h"
#include "platform/system_services.h"

namespace kb::promo {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool isWebAddress(const std::string& link) {
    return isWebLink(link);
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// A value for a message, at most 60 bytes long: a dump of 61 becomes its first 57 and three dots.
std::string shown(const Json& v) {
    std::string s = v.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

using Issues = std::vector<std::string>;

// Where a map of the document must be an object; returns it or nullptr (with an issue when it
// is there but of the wrong type).
const Json* checkedMap(const Json& doc, const std::string& key, Issues& out) {
    // A missing map is no problem and adds no line. The test also guards doc[key] below, since a
    // const JSON object must not be indexed with a key it lacks.
    if (!doc.contains(key)) return nullptr;
    const Json* m = field(doc, key, JsonKind::map);
    if (!m) out.push_back(key + " is not an object (" + shown(doc[key]) + "): ignored");
    return m;
}

// Checks a map from app to promotion or campaign id. A null `pairs` means there is nothing to
// check; a null `targets` means the entries can be checked for their type but not looked up.
void checkPairs(const Json* pairs, const std::string& key, const Json* targets,
                const std::string& targetsKey, Issues& out) {
    if (!pairs) return;
    for (const auto& [app, v] : pairs->items()) {
        if (!v.is_string()) {
            out.push_back(key + "." + app + " is not a text (" + shown(v) + "): ignored");
            continue;
        }
        const std::string id = v.get<std::string>();
        // "none" and "hide" are accepted as words of their own, so they need no record in the
        // target map.
        if (id == "none" || id == "hide" || !targets) continue;
        if (!targets->contains(id))
            out.push_back(key + "." + app + " names " + quoted(id) + ", which " + targetsKey +
                          " does not hold");
    }
}

// An absent field adds no line. `otherwise` is the end of the message and tells the reader what
// happens in place of the bad value.
void checkWhole(const Json& rec, const std::string& where, const std::string& key, long long lo,
                long long hi, const std::string& otherwise, Issues& out) {
    if (!rec.contains(key)) return;
    if (!wholeNumericField(rec, key, lo, hi))
        out.push_back(where + "." + key + " is not a whole number from " + std::to_string(lo) +
                      " to " + std::to_string(hi) + " (" + shown(rec[key]) + "): " + otherwise);
}

// `allowRate` admits the word "rate" as a link; the alert document passes true and the promotions
// document false. No game is at hand here to compare its own links with, so the message leaves
// that case open.
void checkLink(const Json& v, const std::string& where, bool allowRate, Issues& out) {
    if (!v.is_string()) {
        out.push_back(where + " is not a text (" + shown(v) + "): ignored");
        return;
    }
    const std::string s = v.get<std::string>();
    if (s == "none" || (allowRate && s == "rate") || isWebAddress(s)) return;
    out.push_back(where + " " + quoted(s) +
                  " is not an http or https address: it opens nothing unless it is one of the "
                  "game's own links");
}

// The fields a record may hold; anything else is reported as unknown (a typo, usually).
bool isLocalised(const std::string& key, const std::vector<std::string>& stems) {
    // Something must follow the underscore: with the stem "image", "image_en" matches but "image"
    // and "image_" do not. The stem has to start the key, so "link" does not cover
    // "androidLink_en" and both stems are passed for links.
    for (const auto& stem : stems)
        if (startsWith(key, stem + "_") && key.size() > stem.size() + 1) return true;
    return false;
}

void checkTextFields(const Json& rec, const std::string& where,
                     const std::vector<std::string>& stems, Issues& out) {
    for (const auto& [key, v] : rec.items())
        if (isLocalised(key, stems) && !v.is_string())
            out.push_back(where + "." + key + " is not a text (" + shown(v) + "): ignored");
}

void checkCommonRecord(const Json& rec, const std::string& where, bool allowRate, Issues& out) {
    // The bare androidLink is named separately because isLocalised wants a language suffix, while
    // recordLink reads it without one.
    for (const auto& [key, v] : rec.items())
        if (key == "androidLink" || isLocalised(key, {"link", "androidLink"}))
            checkLink(v, where + "." + key, allowRate, out);
    checkWhole(rec, where, "frequency", 1, kFrequencyMax, "shown as without a frequency", out);
    if (rec.contains("displayfor") && !rec["displayfor"].is_string())
        out.push_back(where + ".displayfor is not a text (" + shown(rec["displayfor"]) +
                      "): ignored");
}

}  // namespace

std::optional<std::string> recordLink(const Json& record, bool android,
                                      const std::string& language) {
    if (android) {
        // The first key that yields a text wins. For "de" the order is androidLink_de,
        // androidLink_en, androidLink, link_en; link_de is not consulted on Android.
        for (const std::string& key : {"androidLink_" + language, std::string("androidLink_en"),
                                       std::string("androidLink"), std::string("link_en")}) {
            if (auto v = textField(record, key)) return v;
        }
        return std::nullopt;
    }
    return localizedText(record, "link", language);
}

// Server text may open a web address or exactly one of the links built into the game's tables,
// which may use other schemes. The comparison is of the whole text, so a built-in link with
// anything added is refused unless it is a web address.
bool isOpenableServerLink(const Game& game, const std::string& link) {
    if (isWebAddress(link)) return true;
    const OptionsTables& o = game.options.tables();
    for (const std::string* fixed :
         {&o.rateLink, &o.appUrl, &o.appUrliOS, &o.appUrlAndroid, &o.moreAppsLink,
          &o.completedMoreAppsButtonLink, &o.tryNewAppLink, &o.newsLetterLink, &o.fbLikeLink,
          &o.twitterFollowLink, &o.instagramFollowLink, &o.pushUrl}) {
        // An unset table entry is empty; without this test an empty server link would equal it and
        // pass.
        if (!fixed->empty() && link == *fixed) return true;
    }
    game.print("promo: refused to open " + quoted(link) + " (not an http or https address)");
    return false;
}

bool openServerLink(Game& game, const std::string& link) {
    // The link is tested before the service, so a refusal is logged even when nothing could open
    // it. False therefore means either refused or no service; otherwise the result is that of
    // openURL.
    if (!isOpenableServerLink(game, link) || !game.services.urls) return false;
    return game.services.urls->openURL(link);
}

std::vector<std::string> promotionsDocumentIssues(const Json& doc) {
    Issues out;
    if (!doc.is_object()) return {"the document is not a JSON object: nothing in it is used"};

    // All the maps are fetched before any check, because the pairs and the campaigns refer to
    // records in other maps. A map that is absent or of the wrong type is null from here on, and
    // checks that depend on it are skipped.
    const Json* promopairs = checkedMap(doc, "promopairs", out);
    const Json* campaignpairs = checkedMap(doc, "campaignpairs", out);
    const Json* campaigns = checkedMap(doc, "campaigns", out);
    const Json* frequencies = checkedMap(doc, "campaignfrequency", out);
    const Json* promotions = checkedMap(doc, "promotions", out);
    checkPairs(promopairs, "promopairs", promotions, "promotions", out);
    checkPairs(campaignpairs, "campaignpairs", campaigns, "campaigns", out);

    if (campaigns) {
        for (const auto& [name, list] : campaigns->items()) {
            if (!list.is_array()) {
                out.push_back("campaigns." + name + " is not a list (" + shown(list) +
                              "): the campaign is not shown");
                continue;
            }
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string where = "campaigns." + name + "[" + std::to_string(i) + "]";
                // The type is tested first, as get would throw on an entry that is not a text. The
                // index in the message counts from 0, so the second entry of campaign "x" is
                // "campaigns.x[1]".
                if (!list[i].is_string())
                    out.push_back(where + " is not a text (" + shown(list[i]) + "): skipped");
                else if (promotions && !promotions->contains(list[i].get<std::string>()))
                    out.push_back(where + " names " + quoted(list[i].get<std::string>()) +
                                  ", which promotions does not hold");
            }
        }
    }
    // Each campaign name is itself the field to check, so the whole map is passed as the record.
    if (frequencies)
        for (const auto& [name, v] : frequencies->items()) {
            (void)v;
            checkWhole(*frequencies, "campaignfrequency", name, 1, kFrequencyMax,
                       "the campaign repeats every 5 checks", out);
        }

    if (promotions) {
        for (const auto& [id, rec] : promotions->items()) {
            const std::string where = "promotions." + id;
            if (!rec.is_object()) {
                out.push_back(where + " is not an object (" + shown(rec) + "): ignored");
                // The checks below look fields up by name, which needs an object.
                continue;
            }
            checkCommonRecord(rec, where, false, out);
            checkTextFields(rec, where, {"image"}, out);
            // Values that are not texts were already reported by checkTextFields, so only texts
            // are tested here and no field gets two lines.
            for (const auto& [key, v] : rec.items())
                if (isLocalised(key, {"image"}) && v.is_string() &&
                    !isWebAddress(v.get<std::string>()))
                    out.push_back(where + "." + key + " " + quoted(v.get<std::string>()) +
                                  " is not an http or https address: the download fails");
            if (!localizedText(rec, "image", "en"))
                out.push_back(where +
                              " has no image_en: languages without their own image "
                              "show nothing");
            // A link found for either platform is enough; the line is added when both lookups come
            // back empty.
            if (!recordLink(rec, false, "en") && !recordLink(rec, true, "en"))
                out.push_back(where + " has no link_en: it is never shown");
            for (const char* key : {"style", "current"})
                if (rec.contains(key) && !rec[key].is_string())
                    out.push_back(where + "." + key + " is not a text (" + shown(rec[key]) +
                                  "): ignored");
            // Zero is reported although the message names it as the lower end; 10000 itself is
            // accepted.
            for (const char* key : {"w", "h"})
                if (rec.contains(key)) {
                    auto v = numericField(rec, key);
                    if (!v || *v <= 0 || *v > 10000)
                        out.push_back(where + "." + key + " is not a size from 0 to 10000 (" +
                                      shown(rec[key]) + "): the default size is used");
                }
            // Zero is a valid lock time, meaning no wait, whereas a reward must be at least 1.
            checkWhole(rec, where, "locktime_paid", 0, kLockSecondsMax, "the close button is free",
                       out);
            checkWhole(rec, where, "coins", 1, kRewardMax, "no reward is paid", out);
        }
    }
    return out;
}

// The alert document has no campaigns, so its pairs name promotions directly. Its records share
// the link, frequency and displayfor checks with the other document, but their own texts are the
// headline, the content and two buttons, and "rate" is a valid link.
std::vector<std::string> alertPromotionsDocumentIssues(const Json& doc) {
    Issues out;
    if (!doc.is_object()) return {"the document is not a JSON object: nothing in it is used"};
    const Json* promopairs = checkedMap(doc, "promopairs", out);
    const Json* promotions = checkedMap(doc, "promotions", out);
    checkPairs(promopairs, "promopairs", promotions, "promotions", out);
    if (promotions) {
        for (const auto& [id, rec] : promotions->items()) {
            const std::string where = "promotions." + id;
            if (!rec.is_object()) {
                out.push_back(where + " is not an object (" + shown(rec) + "): ignored");
                continue;
            }
            checkCommonRecord(rec, where, true, out);
            checkTextFields(rec, where, {"headline", "textcontent", "button1", "button2"}, out);
            checkWhole(rec, where, "totaltimes", 0, kTotalTimesMax, "no cap on the shows", out);
        }
    }
    return out;
}

// Gives the entry of the pairs for this game and language, or nothing when the map is absent or
// not an object. The id is not looked up in promotions here, so the caller must cope with one that
// has no record.
std::optional<std::string> promoPairsEntry(const Json& doc, const std::string& gameCode,
                                           const std::string& language) {
    const Json* pairs = field(doc, "promopairs", JsonKind::map);
    return pairs ? lookupText(*pairs, gameCode, language) : std::nullopt;
}

}  // namespace kb::promo
