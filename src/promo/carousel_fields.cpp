/*
 * Turns the more-games JSON into records ready to show. The ordered id list drives the work:
 * carouselApps walks the ids from carouselOrder, looks each one up under `apps` and fills a
 * CarouselApp with texts, defaults and a checked link. Nothing is kept between calls, and problems
 * go to the optional report and refused list instead of stopping the loop. carouselDocumentIssues
 * runs that same code over a fixed set of languages and both platforms, so the content check and
 * the game judge a document by the same rules.
 */
#include "promo/carousel_fields.h"

#include <set>

namespace kb {

namespace {

const char* const kLanguages[] = {"en", "de", "nl", "fr", "no", "da", "sv"};
const char* const kTextFields[] = {"name", "desc", "button", "newtext", "link", "android_link"};

// The record's link for this platform, as the server gave it (not yet checked).
std::optional<std::string> rawLink(const nlohmann::json& record, const std::string& language,
                                   bool android) {
    // The presence of android_link_en alone decides which family is read: a record that has just
    // android_link_de still gets its plain link on Android.
    if (android && textField(record, "android_link_en"))
        return localizedText(record, "android_link", language);
    return localizedText(record, "link", language);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps its length to the text, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isIconId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        // The id becomes part of a file name, so dots and slashes are left out: "../x" fails at
        // its first character and cannot point into another directory.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> carouselOrder(const nlohmann::json& document, const std::string& gameCode,
                                       const std::string& language, FieldReport* report) {
    for (const std::string& key : prefixedLookupKeys("order", gameCode, language)) {
        // The first list wins even when it is empty: an empty order_g17_de hides a filled order. A
        // missing key or one of another kind moves on to the next without a report line.
        if (!field(document, key, JsonKind::list)) continue;
        return textListField(document, key, report).value_or(std::vector<std::string>{});
    }
    return {};
}

std::vector<CarouselApp> carouselApps(const nlohmann::json& document, const std::string& gameCode,
                                      const std::string& language, bool android,
                                      std::vector<std::string>* refused, FieldReport* report) {
    std::vector<CarouselApp> out;
    // Null when there is no `apps` map; the loop still runs then, so the ids are checked and
    // reported but none gets a record.
    const nlohmann::json* apps = field(document, "apps", JsonKind::map, report);
    for (const std::string& id : carouselOrder(document, gameCode, language, report)) {
        if (!isIconId(id)) {
            if (refused) refused->push_back(id);
            note(report, "order", "the id \"" + id + "\" is not a plain name; its row is left out");
            continue;
        }
        const nlohmann::json* record =
            apps ? field(*apps, id, JsonKind::map, report, "apps") : nullptr;
        if (!record) {
            note(report, "apps." + id, "no record; the id is skipped");
            continue;
        }
        CarouselApp app;
        app.id = id;
        app.name = localizedText(*record, "name", language).value_or("Quiz App");
        app.desc = localizedText(*record, "desc", language).value_or("Fun Quiz App for free!");
        app.button = localizedText(*record, "button", language).value_or("FREE!");
        app.newText = localizedText(*record, "newtext", language);
        const auto link = rawLink(*record, language, android);
        // A refused link does not cost the game its place: it stays in the list with an empty
        // link, which the row replaces with the maker's web site.
        if (link && isOpenableServerLink(*link)) {
            app.link = *link;
        } else if (link) {
            note(report, "apps." + id + ".link",
                 "\"" + *link + "\" is not an absolute http or https address; not opened");
        }
        app.image = textField(*record, "image", report, "apps." + id).value_or("");
        out.push_back(std::move(app));
    }
    return out;
}

std::string carouselHeadline(const nlohmann::json& document, const std::string& language) {
    return localizedText(document, "headline", language).value_or("Check out more of our apps!");
}

std::vector<std::string> carouselDocumentIssues(const nlohmann::json& document) {
    FieldReport report;
    if (!document.is_object()) {
        report.add("", "the document is not a JSON object");
        return report.lines();
    }
    // The required `order` and the `activated` map are the cycle's own checks.
    textField(document, "shouldupdateicons", &report);
    // The passes below build the rows and never read the headline, so its keys are checked here.
    for (const auto& [key, value] : document.items())
        if (startsWith(key, "headline_") && !value.is_string())
            report.add(key, "not a text; the built-in headline is shown");

    // Every language and both platforms, each problem once.
    std::vector<std::string> lines = report.lines();
    // Seeded with the lines found so far. insert().second is true just for a new line, so a
    // problem met in all 14 passes (7 languages, 2 platforms) is listed once, where it first came
    // up.
    std::set<std::string> seen(lines.begin(), lines.end());
    for (const char* language : kLanguages)
        for (bool android : {false, true}) {
            FieldReport pass;
            carouselApps(document, "g17", language, android, nullptr, &pass);
            for (const std::string& line : pass.lines())
                if (seen.insert(line).second) lines.push_back(line);
        }
    // carouselApps reads these texts without a report, so a wrong kind shows up just here. Walking
    // `apps` itself also reaches records that no order list names.
    if (const nlohmann::json* apps = field(document, "apps", JsonKind::map))
        for (const auto& [id, record] : apps->items()) {
            if (!record.is_object()) continue;
            for (const auto& [key, value] : record.items())
                for (const char* f : kTextFields)
                    if (startsWith(key, std::string(f) + "_") && !value.is_string())
                        lines.push_back("apps." + id + "." + key +
                                        ": not a text; counted as absent");
        }
    return lines;
}

}  // namespace kb
