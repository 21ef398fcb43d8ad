#pragma once

// The reviewed decisions the catalogue checks read from content/catalogue_review.json: which
// glyphs are one thing in different poses, the rival words kept with a reason, and the
// pictures kept although their glyph's words do not name the answer.
//
//   {"families": {"<family>": ["<glyph>", …], …},
//    "keptRivals": {"<key>": {"<language>": {"<word>": "<reason>", …}, …}, …},
//    "notPointing": {"<key>": {"1" or "2": "<reason>"}, …}}

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/picture_pairs.h"

namespace kb {

struct CatalogueReview {
    GlyphFamilies families;
    // key → language → rival word (lower case) → why it stays
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> keptRivals;
    // key → picture number → why it stays
    std::map<std::string, std::map<int, std::string>> notPointing;
};

// Reads the review file's text. Nullopt, with the reason in `error`, for a text that is not
// such a document, a reason that is empty, a picture number other than 1 or 2, a glyph in two
// families, or one beyond the limits (256 kB, 5,000 entries).
std::optional<CatalogueReview> parseCatalogueReview(std::string_view json, std::string& error);

}  // namespace kb
