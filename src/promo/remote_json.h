#pragma once

// Reading the maker's remote documents safely: decoding that never throws and never recurses
// without bound, and field readers that treat a wrongly typed field as absent. Every reader
// can report what it ignored to a FieldReport, so the game and the content tool share one
// decoder per document: the game passes no report, `--tool checkRemote` passes one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/geometry.h"

namespace kb {

// Remote documents longer than this are refused before decoding or caching.
inline constexpr std::size_t kRemoteDocumentLimit = 256 * 1024;
// Deeper nesting than any document needs; deeper texts are refused before decoding, since
// copying or comparing such a value would recurse once per level.
inline constexpr int kRemoteDocumentDepthLimit = 32;

// What a document holds that the game would ignore or refuse, one line per field, each naming
// the field's path ("promotions.summer.coins") and why.
class FieldReport {
  public:
    void add(const std::string& path, const std::string& why);
    const std::vector<std::string>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }

  private:
    std::vector<std::string> lines_;
};

// Records into `report` when there is one; the decoders call it unconditionally.
void note(FieldReport* report, const std::string& path, const std::string& why);

// The decoded value of `text`, or nothing when it is longer than kRemoteDocumentLimit, nests
// deeper than kRemoteDocumentDepthLimit or is not JSON. `why`, when given, receives the reason
// for nothing. Never throws.
std::optional<nlohmann::json> decodeRemoteDocument(std::string_view text,
                                                   std::string* why = nullptr);

// JSON kinds a field can be asked for.
enum class JsonKind { text, number, boolean, list, map };
const char* kindName(JsonKind kind);
bool isKind(const nlohmann::json& value, JsonKind kind);

// The field `key` of the object `owner` when it is present with the asked kind; nothing when
// it is absent or `owner` is no object. A present field of another kind is reported (as
// "<path>.<key>") and counts as absent.
const nlohmann::json* field(const nlohmann::json& owner, const std::string& key, JsonKind kind,
                            FieldReport* report = nullptr, const std::string& path = "");

// The text field `key`, or nothing (a field of another kind is reported).
std::optional<std::string> textField(const nlohmann::json& owner, const std::string& key,
                                     FieldReport* report = nullptr, const std::string& path = "");

// The texts of the list field `key`: nothing when the field is absent or no list (reported);
// entries that are not non-empty texts are skipped (each reported).
std::optional<std::vector<std::string>> textListField(const nlohmann::json& owner,
                                                      const std::string& key,
                                                      FieldReport* report = nullptr,
                                                      const std::string& path = "");

// A whole number from `low` to `high` (a JSON integer, or a float with no fraction); anything
// else is nothing, reported with the reason.
std::optional<int> wholeNumberIn(const nlohmann::json& value, int low, int high,
                                 FieldReport* report = nullptr, const std::string& path = "");

// A finite number given as a JSON number or as a text holding only a plain decimal number
// ("12", "-3.5"; not " 12", "0x10", "inf"): the form the promotion documents write numbers
// in. Nothing when `owner` is no object or the field is absent or holds anything else.
std::optional<double> numericField(const nlohmann::json& owner, const std::string& key);
// numericField when it is a whole number from `low` to `high`; anything else is nothing.
std::optional<long long> wholeNumericField(const nlohmann::json& owner, const std::string& key,
                                           long long low, long long high);

// A colour from a list of at least three numbers (red, green, blue), each clamped to 0–255;
// anything else is nothing, reported. Extra entries are ignored (reported).
std::optional<Color> colorFrom(const nlohmann::json& value, FieldReport* report = nullptr,
                               const std::string& path = "");

// Text field F read for `language`: F_<language>, else F_en; nothing when neither is a text.
std::optional<std::string> localizedText(const nlohmann::json& owner, const std::string& field,
                                         const std::string& language);

// The keys of the entry lookup, in search order: "<code>_full_<language>", "<code>_full",
// "<code>_<language>", "<code>".
std::vector<std::string> entryLookupKeys(const std::string& gameCode, const std::string& language);
// The keys searched for a prefixed field: "<prefix>_<code>_<language>", "<prefix>_<code>",
// "<prefix>_<language>", "<prefix>".
std::vector<std::string> prefixedLookupKeys(const std::string& prefix, const std::string& gameCode,
                                            const std::string& language);

// The value of the first key of entryLookupKeys present in `map` with the asked kind (a present
// key of another kind counts as absent); nothing when none is, or `map` is no object.
const nlohmann::json* lookupEntry(const nlohmann::json& map, const std::string& gameCode,
                                  const std::string& language, JsonKind kind = JsonKind::text);

// The text of lookupEntry's first present text key; nothing when none is.
std::optional<std::string> lookupText(const nlohmann::json& map, const std::string& gameCode,
                                      const std::string& language);

// Whether `url` may be opened from server data: an absolute http or https address with a host
// (the link check of the platform's opener, platform/system_services.h).
bool isOpenableServerLink(std::string_view url);

}  // namespace kb
