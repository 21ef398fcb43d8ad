/*
 * Scans CLDR annotation XML by plain text search and turns it into two tables: the words of each
 * emoji per language, and an index from English glyph names to emoji. load() empties both tables,
 * merges the plain and derived files of each language through parseAnnotations(), and builds the
 * index last, with glyphNameOf(). A lookup goes the other way: words() asks emojiOf() for the
 * emoji and then looks it up in the language's table. Until load() has succeeded, lookups
 * therefore find nothing.
 */
#include "tools/emoji_words.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/atomic_file.h"

namespace kb {

namespace {

// Checked twice: load() tests the size on disk before reading, and parseAnnotations() tests the
// text it is given.
constexpr std::size_t kMaxFileBytes = 8 << 20;
// Counted per call of parseAnnotations(), so the plain and the derived file of a language each
// have the full allowance.
constexpr std::size_t kMaxEntries = 50000;
// Limits the keywords only. An emoji's list is shared by both files of a language, and a name is
// still put in front of a full list.
constexpr std::size_t kMaxWordsPerEmoji = 64;

// The five entities XML has, and numeric ones.
std::string unescaped(std::string_view text) {
    // Text that is no known entity passes through unchanged: only its ampersand is copied here and
    // the loop goes on with the next character, so "&foo;" stays "&foo;".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        // The longest valid reference, "&#x10FFFF;", has its semicolon 9 characters after the
        // ampersand. The limit also keeps the digits parsed below few enough for a 32-bit code
        // point.
        if (end == std::string_view::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        std::string with;
        if (name == "amp")
            with = "&";
        else if (name == "lt")
            with = "<";
        else if (name == "gt")
            with = ">";
        else if (name == "quot")
            with = "\"";
        else if (name == "apos")
            with = "'";
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* stop = nullptr;
            const long cp = std::strtol(digits.c_str(), &stop, hex ? 16 : 10);
            utf8proc_uint8_t buf[4];
            // The whole digit text must have been parsed, and surrogates and values above 0x10FFFF
            // are refused; "&#xE9;" becomes the two bytes of é.
            if (!digits.empty() && *stop == '\0' && utf8proc_codepoint_valid(cp))
                with.assign(reinterpret_cast<const char*>(buf),
                            static_cast<std::size_t>(utf8proc_encode_char(cp, buf)));
        }
        if (with.empty()) {
            out += text[i];
            continue;
        }
        out += with;
        // Moves to the semicolon, which the loop's own increment then steps over.
        i = end;
    }
    return out;
}

// Strips ASCII white space at both ends. Blank text gives an empty string, which
// parseAnnotations() takes as "no word".
std::string trimmed(std::string_view text) {
    const std::size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    const std::size_t b = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(a, b - a + 1));
}

// The value of attribute `name` in a tag's text, or nullopt.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    // The leading space stops a short name such as "cp" from matching the tail of a longer
    // attribute name. Only values in double quotes are found.
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + key.size();
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return unescaped(tag.substr(start, end - start));
}

// words() returns a reference, so it needs an empty list that outlives the call for its "not
// found" answers.
const EmojiWordList kNoWords;

}  // namespace

std::string lowerCase(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t used =
            utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        // A byte that starts no valid UTF-8 sequence is copied as it is. Stepping over it by one
        // is what keeps the loop moving.
        if (used <= 0) {
            out += text[i++];
            continue;
        }
        utf8proc_uint8_t buf[4];
        const utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(used);
    }
    return out;
}

// Lowers the word first and then walks it by code point, so "Jack-o’-lantern" gives 12 entries. A
// combining mark is no letter and is dropped, which leaves a decomposed accented letter as its
// bare base.
std::vector<std::string> typedLetters(std::string_view word) {
    const std::string lower = lowerCase(word);
    std::vector<std::string> letters;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(lower.data());
    std::size_t i = 0;
    while (i < lower.size()) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t used =
            utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(lower.size() - i), &cp);
        const std::size_t n = used > 0 ? static_cast<std::size_t>(used) : 1;
        // An invalid byte is classed as unassigned, which lies outside the letter range tested
        // below, so it is left out of the answer.
        const utf8proc_category_t category =
            used > 0 ? utf8proc_category(cp) : UTF8PROC_CATEGORY_CN;
        // Letters only: spaces, hyphens, apostrophes and other marks are shown as filled tiles
        // or are not typed at all.
        if (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO)
            letters.push_back(lower.substr(i, n));
        i += n;
    }
    return letters;
}

std::string glyphNameOf(std::string_view englishName) {
    // Accents off (the ñ of a piñata is an n), apostrophes dropped ("man’s" is "mans").
    utf8proc_uint8_t* stripped = nullptr;
    // Decomposing splits an accented letter into base and mark, so that the mark can be stripped.
    // The result is a buffer allocated by utf8proc, with its length in n; a negative n means
    // failure, and the name is then used unstripped.
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(englishName.data()),
                     static_cast<utf8proc_ssize_t>(englishName.size()), &stripped,
                     static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK));
    std::string plain;
    if (n >= 0 && stripped)
        plain.assign(reinterpret_cast<const char*>(stripped), static_cast<std::size_t>(n));
    else
        plain = englishName;
    std::free(stripped);

    std::string out;
    // A hyphen is written only when another kept character follows, so runs collapse and none
    // stands at either end: in "flag: Norway" the colon and the space set the flag once, and the n
    // writes "-n".
    bool gap = false;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        char c = plain[i];
        // An apostrophe leaves `gap` alone, so the letters around it stay joined. The curly one is
        // three bytes long, hence the extra step of two.
        if (c == '\'' || plain.compare(i, 3, "\xE2\x80\x99") == 0) {  // ' and ’
            if (c != '\'') i += 2;
            continue;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !out.empty()) out += '-';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out;
}

// Adds to what `into` already holds, which is how load() merges two files. When a limit stops the
// parse, the entries read so far stay in `into`.
bool EmojiWords::parseAnnotations(std::string_view xml, std::map<std::string, EmojiWordList>& into,
                                  std::string& error, std::map<std::string, std::string>* names) {
    if (xml.size() > kMaxFileBytes) {
        error = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    std::size_t entries = 0, at = 0;
    // The space after the tag name keeps the enclosing "<annotations>" element from matching.
    const std::string_view open = "<annotation ", close = "</annotation>";
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        const std::size_t tagEnd = xml.find('>', at);
        // A text cut off inside an entry ends the scan without an error, and the complete entries
        // before it are kept.
        if (tagEnd == std::string_view::npos) break;
        const std::size_t textEnd = xml.find(close, tagEnd);
        if (textEnd == std::string_view::npos) break;
        if (++entries > kMaxEntries) {
            error = "more than " + std::to_string(kMaxEntries) + " entries";
            return false;
        }
        const std::string_view tag = xml.substr(at, tagEnd - at);
        const std::string text = lowerCase(unescaped(xml.substr(tagEnd + 1, textEnd - tagEnd - 1)));
        // Advances before any `continue` below; otherwise a skipped entry would be found again for
        // ever.
        at = textEnd + close.size();
        const auto cp = attribute(tag, "cp");
        if (!cp || cp->empty()) continue;
        EmojiWordList& words = into[*cp];
        // CLDR gives an emoji one entry with keywords and one of type "tts" with its spoken name.
        // Inserting the name at the front puts it first whichever entry comes first.
        const bool name = attribute(tag, "type") == std::optional<std::string>("tts");
        if (name) {
            const std::string n = trimmed(text);
            if (!n.empty()) words.insert(words.begin(), n);
            if (!n.empty() && names) (*names)[*cp] = n;
            continue;
        }
        std::size_t start = 0;
        // "face | tiger" gives two words. A trailing bar leaves `start` at the end of the text,
        // where the empty piece is read and ignored.
        while (start <= text.size() && words.size() < kMaxWordsPerEmoji) {
            const std::size_t bar = text.find('|', start);
            const std::string word = trimmed(
                std::string_view(text).substr(start, bar == std::string::npos ? bar : bar - start));
            if (!word.empty()) words.push_back(word);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    return true;
}

bool EmojiWords::load(const std::filesystem::path& dir, const std::vector<std::string>& languages,
                      std::string& error) {
    words_.clear();
    byName_.clear();
    std::map<std::string, std::string> englishNames;  // emoji → name
    std::vector<std::string> all = languages;
    // English is read even when not asked for, because glyph names are matched against the English
    // names only.
    if (std::find(all.begin(), all.end(), "en") == all.end()) all.push_back("en");
    for (const std::string& code : all) {
        for (const char* folder : {"annotations", "annotationsDerived"}) {
            const std::filesystem::path file = dir / folder / (code + ".xml");
            std::error_code ec;
            const auto size = std::filesystem::file_size(file, ec);
            const bool required = std::string_view(folder) == "annotations";
            if (ec || size > kMaxFileBytes) {
                if (!required) continue;
                error = file.string() + (ec ? ": " + ec.message() : ": too large");
                return false;
            }
            const auto text = readWholeFile(file);
            std::string why;
            // Both folders feed the same language table, so derived words follow the plain ones.
            // Only English passes a place for names.
            if (!text || !parseAnnotations(*text, words_[code], why,
                                           code == "en" ? &englishNames : nullptr)) {
                if (!required) continue;
                error = file.string() + ": " + (text ? why : "cannot be read");
                return false;
            }
        }
    }
    // emplace keeps the first entry, so when two English names reduce to the same glyph name, the
    // emoji earlier in byte order wins.
    for (const auto& [emoji, name] : englishNames) byName_.emplace(glyphNameOf(name), emoji);
    return true;
}

std::optional<std::string> EmojiWords::emojiOf(std::string_view glyph) const {
    std::string name(glyph);
    const std::string_view plainTone = "-default";
    // The suffix is cut only when something remains before it: "waving-hand-default" becomes
    // "waving-hand".
    if (name.size() > plainTone.size() &&
        name.compare(name.size() - plainTone.size(), plainTone.size(), plainTone) == 0)
        name.resize(name.size() - plainTone.size());
    auto found = byName_.find(name);
    // The pictures name the gender-neutral form of some people "person-…" where CLDR has the
    // bare word ("person-mage" is "mage").
    const std::string_view person = "person-";
    // The full name is tried first, so a CLDR name that really starts with "person-" is not
    // shortened.
    if (found == byName_.end() && name.rfind(person, 0) == 0)
        found = byName_.find(name.substr(person.size()));
    if (found == byName_.end()) return std::nullopt;
    return found->second;
}

// The reference points into this object's tables or to the shared empty list; a later load()
// invalidates the former.
const EmojiWordList& EmojiWords::words(std::string_view glyph, const std::string& language) const {
    const auto emoji = emojiOf(glyph);
    const auto lang = words_.find(language);
    if (!emoji || lang == words_.end()) return kNoWords;
    const auto found = lang->second.find(*emoji);
    return found == lang->second.end() ? kNoWords : found->second;
}

}  // namespace kb
