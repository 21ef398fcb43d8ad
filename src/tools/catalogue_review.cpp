/*
 * Turns the JSON text of the reviewed decisions into a CatalogueReview, or into one error message.
 * Each broken rule throws, and the single catch in parseCatalogueReview copies the message to
 * `error`, so a caller gets a complete review or nothing. The helpers fetch an optional group and
 * check a reason; the loops then fill the three maps under one shared entry count.
 */
#include "tools/catalogue_review.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tools/emoji_words.h"

namespace kb {

namespace {

constexpr std::size_t kMaxBytes = 256 << 10;
constexpr std::size_t kMaxEntries = 5000;

// A group that is absent reads as an empty one. The shared `empty` is static because callers
// iterate over the returned reference after this function ends.
const nlohmann::json& objectAt(const nlohmann::json& doc, const char* field) {
    static const nlohmann::json empty = nlohmann::json::object();
    const auto found = doc.find(field);
    if (found == doc.end()) return empty;
    if (!found->is_object())
        throw std::runtime_error(std::string("\"") + field + "\" is not an object");
    return *found;
}

std::string reasonOf(const nlohmann::json& value, const std::string& where) {
    if (!value.is_string() || value.get<std::string>().find_first_not_of(' ') == std::string::npos)
        throw std::runtime_error(where + ": needs a reason");
    return value.get<std::string>();
}

}  // namespace

std::optional<CatalogueReview> parseCatalogueReview(std::string_view json, std::string& error) {
    // Tested before parsing, so an oversized text costs no parse; exactly 262144 bytes still pass.
    if (json.size() > kMaxBytes) {
        error = "larger than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    try {
        const nlohmann::json doc = nlohmann::json::parse(json);
        if (!doc.is_object()) throw std::runtime_error("not an object");
        CatalogueReview review;
        std::size_t entries = 0;
        // One counter spans glyphs, words and pictures: entry 5000 passes, entry 5001 throws.
        const auto count = [&entries] {
            if (++entries > kMaxEntries)
                throw std::runtime_error("more than " + std::to_string(kMaxEntries) + " entries");
        };
        for (const auto& [family, glyphs] : objectAt(doc, "families").items()) {
            if (!glyphs.is_array()) throw std::runtime_error(family + ": not a list of glyphs");
            for (const nlohmann::json& glyph : glyphs) {
                count();
                if (!glyph.is_string())
                    throw std::runtime_error(family + ": a glyph is not a text");
                // The glyph is the map key, so one listed twice within the same family fails here
                // as well.
                if (!review.families.emplace(glyph.get<std::string>(), family).second)
                    throw std::runtime_error(glyph.get<std::string>() + " is in two families");
            }
        }
        for (const auto& [key, languages] : objectAt(doc, "keptRivals").items()) {
            if (!languages.is_object()) throw std::runtime_error(key + ": not an object");
            for (const auto& [language, words] : languages.items()) {
                if (!words.is_object())
                    throw std::runtime_error(key + " " + language + ": not an object");
                for (const auto& [word, reason] : words.items()) {
                    count();
                    // Words are stored in lower case, so two that differ only in case share one
                    // slot and the last one's reason stays.
                    review.keptRivals[key][language][lowerCase(word)] =
                        reasonOf(reason, key + " " + language + " " + word);
                }
            }
        }
        for (const auto& [key, pictures] : objectAt(doc, "notPointing").items()) {
            if (!pictures.is_object()) throw std::runtime_error(key + ": not an object");
            for (const auto& [number, reason] : pictures.items()) {
                count();
                if (number != "1" && number != "2")
                    throw std::runtime_error(key + ": no picture \"" + number + "\"");
                review.notPointing[key][number == "1" ? 1 : 2] =
                    reasonOf(reason, key + " " + number);
            }
        }
        return review;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace kb
