/*
 * Runs a document's text through the game's decoder and field tests and collects what they object
 * to as readable lines, along with a verdict on whether the document would be used. The table of
 * kinds ties each short name to its instance and its feature's check; a lookup picks one entry,
 * and checkRemoteDocument applies the date rule of that instance's variant before the feature's
 * own check.
 */
#include "promo/remote_checks.h"

#include <filesystem>

#include "promo/carousel_fields.h"
#include "promo/online_bonus.h"
#include "promo/promo_fields.h"

namespace kb {

namespace {

// Decodes for the sake of the report alone; the decoded bonus is dropped.
std::vector<std::string> onlineBonusIssues(const nlohmann::json& document) {
    FieldReport report;
    decodeOnlineBonus(document, &report);
    return report.lines();
}

}  // namespace

// Each feature's field check, so the tool reports what the feature itself would ignore.
std::vector<RemoteDocumentKind> remoteDocumentKinds() {
    // The instances are function-local statics, so these pointers stay valid in copies of the
    // table.
    return {
        {"promotions", &promotionsRemote(), promo::promotionsDocumentIssues},
        {"alerts", &alertPromotionsRemote(), promo::alertPromotionsDocumentIssues},
        {"bonus", &onlineBonusRemote(), onlineBonusIssues},
        {"carousel", &carouselRemote(), carouselDocumentIssues},
    };
}

std::optional<RemoteDocumentKind> remoteDocumentKindFor(const std::string& name) {
    const std::string file = std::filesystem::path(name).filename().string();
    // File names are compared by the last path component, so "out/pios.txt" finds the promotions;
    // the short name must match the whole argument.
    for (const RemoteDocumentKind& kind : remoteDocumentKinds())
        if (name == kind.kind) return kind;
    // A second pass, so that a short name anywhere in the table wins over a file name.
    for (const RemoteDocumentKind& kind : remoteDocumentKinds()) {
        const RemoteInstance& r = *kind.instance;
        if (file == r.remoteFileIos || file == r.remoteFileAndroid || file == r.cacheFile)
            return kind;
    }
    return std::nullopt;
}

RemoteCheck checkRemoteDocument(std::string_view text, const RemoteDocumentKind& kind,
                                const std::vector<std::string>& gameCodes) {
    RemoteCheck check;
    const RemoteInstance& r = *kind.instance;
    std::string why;
    const std::optional<nlohmann::json> document = decodeRemoteDocument(text, &why);
    if (!document) {
        check.lines.push_back("(document): " + why + ": refused, nothing in it is used");
        return check;
    }
    if (!document->is_object()) {
        check.lines.push_back("(document): is not a JSON object: refused");
        return check;
    }
    // From here on only the cache variant's tests can clear the flag; a marker document with a bad
    // date is still used.
    check.usable = true;
    if (r.variant == RemoteVariant::marker) {
        if (!document->contains("date")) {
            check.lines.push_back("date: is missing: the document is never acted on as new");
        } else if (!(*document)["date"].is_string()) {
            check.lines.push_back(
                "date: is not a text: it never matches the marker, the document is acted on as "
                "new at every check");
        }
    } else {
        if (document->contains("date") && !(*document)["date"].is_string()) {
            check.usable = false;
            check.lines.push_back(
                "date: is not a text: the document is refused and the stored one stays");
        }
        FieldReport report;
        if (!field(*document, r.requiredField, r.requiredKind, &report)) {
            check.usable = false;
            check.lines.push_back(r.requiredField + ": is missing or not " +
                                  kindName(r.requiredKind) + ": the document is refused");
        }
        if (r.activatedTest) {
            if (const nlohmann::json* map = field(*document, "activated", JsonKind::map, &report)) {
                // A game that is not activated gets a line but leaves `usable` set, since the
                // document may serve another game. Without an `activated` map no code is reported,
                // just as activated() in the cycle lets such a document pass.
                for (const std::string& code : gameCodes) {
                    const auto value = textField(*map, code);
                    if (!value || *value != "true")
                        report.add("activated." + code,
                                   "is not the text \"true\": the game " + code + " shows nothing");
                }
            }
        }
        for (const std::string& line : report.lines()) check.lines.push_back(line);
    }
    // Runs even when the document was refused above for its date or required field, so one run
    // lists those problems together with the feature's own.
    if (kind.fieldIssues)
        for (const std::string& line : kind.fieldIssues(*document)) check.lines.push_back(line);
    return check;
}

}  // namespace kb
