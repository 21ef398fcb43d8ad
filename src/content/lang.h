#pragma once

// The interface texts of every language, the current language and its choice at start-up,
// the placeholders that screens fill before showing a text, and upper-casing for captions.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

struct Game;
struct Options;

// The supported language codes in the order of the flags in the language chooser.
const std::vector<std::string>& languageList();
// The language before the start-up choice, and the one a device outside the list gets.
inline constexpr std::string_view defaultLanguage = "en";

// One language's texts: text key → UTF-8 text.
using TextTable = std::map<std::string, std::string>;

// The text tables and the lookup in the current language. Owned by the game (game.lang);
// `current` always equals game.language once set() or initiate() has run.
class Lang {
  public:
    // The text of `key` in the current language; the key itself when that language lacks it
    // (no fallback to English, so a gap is visible); "No input" for an empty key.
    std::string get(const std::string& key) const;

    // Makes `code` the current language (here and in game.language) and stores it under
    // "language" in the settings file. Does nothing for an empty or unsupported code (one
    // without a table) or the code already current; a failed save keeps the switch for this run.
    void set(Game& game, const std::string& code);

    // Answers the supported codes in chooser order (languageList()).
    const std::vector<std::string>& getList() const;

    // The start-up choice: the stored non-empty "language" of the settings file, else the
    // device's language code, else English; codes without a table leave the language as it is.
    void initiate(Game& game);

    // Whether a table is loaded for `code`.
    bool hasTable(const std::string& code) const;

    std::string current{defaultLanguage};
    std::map<std::string, TextTable> languages;  // code → table
};

// Parses one text file's contents (a flat JSON object of strings) into `out`. Returns false
// with a log line naming `what` when the text is not such an object; values that are not
// strings are skipped (logged) and the rest kept.
bool parseTextTable(std::string_view json, const std::string& what, TextTable& out);

// Reads "texts/<code>.json" of the asset directory for every language of languageList() into
// a new game.lang (a missing or broken file leaves that language without a table, logged), then
// chooses the language with initiate(). English always ends up with a table, empty if need be,
// so lookups stay safe.
void loadTexts(Game& game);

// One placeholder and what replaces it. Numbers are written as plain decimal integers.
struct Placeholder {
    Placeholder(std::string token, std::string value);
    Placeholder(std::string token, const char* value);
    Placeholder(std::string token, long long number);
    Placeholder(std::string token, int number);
    std::string token;  // e.g. "XLEVELX"
    std::string value;
};

// Answers `text` with every occurrence of every token replaced by its value. One pass from the
// left: replacement values are inserted literally and never searched again; where two tokens
// start at the same place the longer one wins.
std::string fillPlaceholders(std::string_view text, const std::vector<Placeholder>& placeholders);

// The link placeholders and "XTITLEX" (the current language's "title") with their values from
// the game's settings: the share texts pass through this before their own placeholders.
std::vector<Placeholder> linkPlaceholders(const Game& game);

// Answers `text` with the link placeholders filled with plain URLs and "XTITLEX" with the title.
std::string replaceMessage(const Game& game, std::string_view text);
// The same for the current language's "tellafriendmessage".
std::string replaceMessage(const Game& game);

// Answers the text with every lower-case letter that has a single upper-case partner replaced
// by it (accented letters too: é → É, ø → Ø); digits, punctuation and capitals stay. ß stays ß,
// as German keeps it in capitals. Bytes that are not valid UTF-8 are passed through unchanged.
std::string makeUppercase(std::string_view text);

// Answers the text with its letters taken apart by Unicode decomposition, the accents dropped
// and the case folded: "É", "È" and "Ê" give "e", "Ö" gives "o", "Å" gives "a"; letters with
// no accent to drop ("Æ", "Ø") are only case-folded. Empty for text that is not valid UTF-8.
std::string foldedLetters(std::string_view text);

// The number of UTF-8 characters of `text` (an invalid byte counts as one).
std::size_t utf8Length(std::string_view text);

}  // namespace kb
