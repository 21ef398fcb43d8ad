#pragma once

// What each emoji is called in the catalogue's languages: the names and keywords of the Unicode
// CLDR annotation files (Debian's unicode-cldr-core), found from the glyph names the pictures
// use ("tiger-face"). The catalogue checks use them for the words a player may type when seeing
// a picture.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

// Where Debian installs the CLDR data.
inline const std::filesystem::path kDebianCldrDir = "/usr/share/unicode/cldr/common";

// One emoji's words in one language, in lower case: its name first, then its keywords.
using EmojiWordList = std::vector<std::string>;

class EmojiWords {
  public:
    // Reads "<dir>/annotations/<code>.xml" and "<dir>/annotationsDerived/<code>.xml" of every
    // language (the English files too, for the glyph names). Returns false, with the reason
    // in `error`, when a language's annotations file cannot be read or is beyond the limits
    // (8 MB a file, 50,000 entries); a missing derived file only means fewer words.
    bool load(const std::filesystem::path& dir, const std::vector<std::string>& languages,
              std::string& error);

    // The emoji a glyph name stands for: the English name in lower case with every run of other
    // characters than a-z and 0-9 as one hyphen ("flag: Norway" is "flag-norway"), and
    // "-default" (no skin tone) left off, and "person-" too when CLDR names the person by the bare
    // word ("person-mage-default" is "mage"). Nullopt for a name CLDR does not have.
    std::optional<std::string> emojiOf(std::string_view glyph) const;

    // The words of a glyph in a language; empty when either is unknown.
    const EmojiWordList& words(std::string_view glyph, const std::string& language) const;

    // Reads the annotations of one file's text into `into` (emoji → words), and each emoji's
    // name into `names` when given. Returns false with the reason for a text beyond the limits.
    static bool parseAnnotations(std::string_view xml, std::map<std::string, EmojiWordList>& into,
                                 std::string& error,
                                 std::map<std::string, std::string>* names = nullptr);

  private:
    std::map<std::string, std::map<std::string, EmojiWordList>> words_;  // language → emoji →
    std::map<std::string, std::string> byName_;                          // glyph name → emoji
};

// The glyph-name form of an English emoji name (see EmojiWords::emojiOf).
std::string glyphNameOf(std::string_view englishName);

// `text` in lower case (every letter with a lower-case form), as UTF-8.
std::string lowerCase(std::string_view text);

// The letters of a word as a player types them: lower case, without spaces, hyphens and the
// punctuation the question screen shows as filled tiles; one UTF-8 character per entry.
std::vector<std::string> typedLetters(std::string_view word);

}  // namespace kb
