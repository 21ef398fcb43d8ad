#include "promo/remote_json.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/bounded_json.h"
#include "platform/system_services.h"

namespace kb {

void FieldReport::add(const std::string& path, const std::string& why) {
    lines_.push_back(path + ": " + why);
}

void note(FieldReport* report, const std::string& path, const std::string& why) {
    if (report) report->add(path, why);
}

namespace {

// The words match those of kindName, so a report reads evenly: "is a number, not a text".
std::string kindOf(const nlohmann::json& v) {
    if (v.is_string()) return "a text";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_array()) return "a list";
    if (v.is_object()) return "a map";
    return "null";
}

// An empty path means the top level, where the key stands alone without a leading dot.
std::string joinPath(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

// Only plain decimals: "12", "-3", "2.5". strtod alone would also take " 12", "0x1p3", "inf".
bool isDecimalText(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fraction;
        if (fraction == 0) return false;
    }
    return digits > 0 && i == s.size();
}

}  // namespace

std::optional<nlohmann::json> decodeRemoteDocument(std::string_view text, std::string* why) {
    return decodeBoundedJson(text, kRemoteDocumentLimit, kRemoteDocumentDepthLimit, why);
}

const char* kindName(JsonKind kind) {
    switch (kind) {
        case JsonKind::text:
            return "a text";
        case JsonKind::number:
            return "a number";
        case JsonKind::boolean:
            return "a boolean";
        case JsonKind::list:
            return "a list";
        case JsonKind::map:
            return "a map";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new kind lacks a case.
    return "?";
}

// JSON null matches no kind, so a field holding null is reported by field and counts as absent.
// Integers and fractions are both numbers here.
bool isKind(const nlohmann::json& value, JsonKind kind) {
    switch (kind) {
        case JsonKind::text:
            return value.is_string();
        case JsonKind::number:
            return value.is_number();
        case JsonKind::boolean:
            return value.is_boolean();
        case JsonKind::list:
            return value.is_array();
        case JsonKind::map:
            return value.is_object();
    }
    return false;
}

const nlohmann::json* field(const nlohmann::json& owner, const std::string& key, JsonKind kind,
                            FieldReport* report, const std::string& path) {
    // A non-object owner and a missing key return without a report; only a value that is present
    // with the wrong kind is noted.
    if (!owner.is_object()) return nullptr;
    auto it = owner.find(key);
    if (it == owner.end()) return nullptr;
    if (!isKind(*it, kind)) {
        note(report, joinPath(path, key),
             "is " + kindOf(*it) + ", not " + kindName(kind) + ": ignored");
        return nullptr;
    }
    return &*it;
}

std::optional<std::string> textField(const nlohmann::json& owner, const std::string& key,
                                     FieldReport* report, const std::string& path) {
    const nlohmann::json* v = field(owner, key, JsonKind::text, report, path);
    if (!v) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::vector<std::string>> textListField(const nlohmann::json& owner,
                                                      const std::string& key, FieldReport* report,
                                                      const std::string& path) {
    // An empty list gives an empty vector, not nothing, so callers can tell it from an absent
    // field. Reported positions are those of the document: ["a", "", 5] gives one text and notes
    // for [1] and [2].
    const nlohmann::json* list = field(owner, key, JsonKind::list, report, path);
    if (!list) return std::nullopt;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const nlohmann::json& entry = (*list)[i];
        // The kind test must come first, because get_ref throws on a value that is not a text.
        if (entry.is_string() && !entry.get_ref<const std::string&>().empty()) {
            texts.push_back(entry.get<std::string>());
        } else {
            note(report, joinPath(path, key) + "[" + std::to_string(i) + "]",
                 entry.is_string() ? "is an empty text: skipped"
                                   : "is " + kindOf(entry) + ", not a text: skipped");
        }
    }
    return texts;
}

std::optional<int> wholeNumberIn(const nlohmann::json& value, int low, int high,
                                 FieldReport* report, const std::string& path) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    if (!value.is_number()) {
        note(report, path,
             "is " + kindOf(value) + ", not a whole number from " + range + ": ignored");
        return std::nullopt;
    }
    const double d = value.get<double>();
    // The range is checked before the cast, since converting a double outside the range of int is
    // undefined. With 1 to 10, 3.0 gives 3, while 3.5 and 11 are refused.
    if (!std::isfinite(d) || std::floor(d) != d || d < low || d > high) {
        note(report, path,
             "is " + value.dump() + ", not a whole number from " + range + ": ignored");
        return std::nullopt;
    }
    return static_cast<int>(d);
}

std::optional<Color> colorFrom(const nlohmann::json& value, FieldReport* report,
                               const std::string& path) {
    if (!value.is_array() || value.size() < 3) {
        note(report, path, "is not a list of three numbers (red, green, blue): ignored");
        return std::nullopt;
    }
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const nlohmann::json& c = value[static_cast<std::size_t>(i)];
        // One bad entry drops the whole colour; no default stands in for it.
        if (!c.is_number() || !std::isfinite(c.get<double>())) {
            note(report, path,
                 "entry " + std::to_string(i) + " is " + kindOf(c) +
                     ", not a number: colour ignored");
            return std::nullopt;
        }
        // Clamping precedes rounding, so lround only sees 0 to 255. The list [300, -5, 127.5]
        // gives 255, 0, 128: the first two are reported, the rounding is not.
        const double d = std::clamp(c.get<double>(), 0.0, 255.0);
        if (d != c.get<double>())
            note(report, path,
                 "entry " + std::to_string(i) + " " + c.dump() + " is outside 0 to 255: clamped");
        rgb[i] = static_cast<int>(std::lround(d));
    }
    if (value.size() > 3) note(report, path, "has more than three entries: the rest is ignored");
    return Color::rgb(rgb[0], rgb[1], rgb[2]);
}

std::optional<std::string> localizedText(const nlohmann::json& owner, const std::string& field,
                                         const std::string& language) {
    // An empty text in the asked language is still a text and is returned; only a missing or
    // wrongly typed field falls back to English. No report is passed, so that fallback is silent.
    if (auto t = textField(owner, field + "_" + language)) return t;
    return textField(owner, field + "_en");
}

// The order sets the precedence: a "_full" entry without a language beats a plain entry in the
// player's language.
std::vector<std::string> entryLookupKeys(const std::string& gameCode, const std::string& language) {
    return {gameCode + "_full_" + language, gameCode + "_full", gameCode + "_" + language,
            gameCode};
}

// Here the game counts for more than the language: "<prefix>_<code>" is tried before
// "<prefix>_<language>".
std::vector<std::string> prefixedLookupKeys(const std::string& prefix, const std::string& gameCode,
                                            const std::string& language) {
    return {prefix + "_" + gameCode + "_" + language, prefix + "_" + gameCode,
            prefix + "_" + language, prefix};
}

const nlohmann::json* lookupEntry(const nlohmann::json& map, const std::string& gameCode,
                                  const std::string& language, JsonKind kind) {
    // A key of the wrong kind does not end the search. With {"x_full": 5, "x": "hi"}, a search for
    // a text under code "x" returns "hi".
    for (const std::string& key : entryLookupKeys(gameCode, language))
        if (const nlohmann::json* v = field(map, key, kind)) return v;
    return nullptr;
}

std::optional<double> numericField(const nlohmann::json& owner, const std::string& key) {
    if (!owner.is_object()) return std::nullopt;
    auto it = owner.find(key);
    if (it == owner.end()) return std::nullopt;
    double v = 0;
    if (it->is_number()) {
        v = it->get<double>();
    } else if (it->is_string()) {
        const std::string s = it->get<std::string>();
        if (!isDecimalText(s)) return std::nullopt;
        v = std::strtod(s.c_str(), nullptr);
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> wholeNumericField(const nlohmann::json& owner, const std::string& key,
                                           long long low, long long high) {
    const auto v = numericField(owner, key);
    if (!v || std::floor(*v) != *v) return std::nullopt;
    if (*v < static_cast<double>(low) || *v > static_cast<double>(high)) return std::nullopt;
    return static_cast<long long>(*v);
}

std::optional<std::string> lookupText(const nlohmann::json& map, const std::string& gameCode,
                                      const std::string& language) {
    const nlohmann::json* v = lookupEntry(map, gameCode, language, JsonKind::text);
    if (!v) return std::nullopt;
    return v->get<std::string>();
}

bool isOpenableServerLink(std::string_view url) {
    return isWebLink(std::string(url));
}

}  // namespace kb
