#pragma once

// The puzzle catalogue shipped with the game: the ordered puzzle keys of each category, every
// language's answer and filler letters, the two photo credits of each puzzle, and the level
// ends derived from the category lengths. Read-only once loaded.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

struct Game;
struct Options;
struct OptionsTables;

// One language's puzzle: the answer (lower case, single spaces) and 20 filler letters.
struct PuzzleRecord {
    std::string word;
    std::string letters;
};

// The credit of one photo: the photographer (stored with one trailing blank) and the site.
// A field absent from the data is empty.
struct CreditEntry {
    std::string name;
    std::string site;
};

// Everything known about the puzzle at one position of a category in one language.
struct PuzzleLookup {
    std::string key;
    int number = 0;                      // the position, from 1
    int categoryLength = 0;              // puzzles in the category
    std::optional<PuzzleRecord> record;  // empty when the language lacks the key
    std::vector<CreditEntry> credits;    // entries of photo 1 and photo 2; shorter when missing
};

class Catalogue {
  public:
    // Category → puzzle keys in play order (a key's position from 1 is its number).
    std::map<std::string, std::vector<std::string>> contentMaster;
    // Language → key → record.
    std::map<std::string, std::map<std::string, PuzzleRecord>> contentNames;
    // Key → credits of its photos, entry 1 first.
    std::map<std::string, std::vector<CreditEntry>> contentCredits;

    // Loads the category lists and credits from the text of "content/catalogue.json" (an
    // object with "contentMaster" and "contentCredits"): the lists first, which also create an
    // empty record table for every language of languageList(), then the credits. Returns false
    // with a log line when the text is not such an object; what could be read is kept.
    bool loadMaster(std::string_view json);

    // Adds the records of one language from the text of "content/words_<code>.json" (key →
    // {"word", "letters"}). Returns false with a log line when the text is not an object or
    // holds no usable record; a record whose answer is missing, not a text or has no letter
    // (empty, or only spaces and punctuation), or whose "letters" is not a text, is skipped
    // (logged), since it would give a puzzle without keys.
    bool loadLanguage(const std::string& code, std::string_view json);

    // The number of puzzles of `category`; 0 for an unknown one.
    int categoryLength(const std::string& category) const;

    // The puzzle at position `p` (from 1) of `category` in `language`; nothing when p is
    // outside 1..length (past the end: the category is complete) or the category is unknown.
    std::optional<PuzzleLookup> lookup(const std::string& category, int p,
                                       const std::string& language) const;
};

// The order in which the language files are loaded at start-up.
const std::vector<std::string>& catalogueLoadOrder();

// The file of photo `n` (1 or 2) of a puzzle: "content/<category>/<key>_<n>.jpg".
std::string photoPath(const std::string& category, const std::string& key, int n);
// The photo shown when a puzzle's own photo `n` cannot be loaded: "content/en/airfield_<n>.jpg".
std::string fallbackPhotoPath(int n);

// Stores in options.levels, for every category of options.categories, the positions from 1 to
// the category's length that end a level (multiples of options.levelBonusSteps; none when
// that step is below 1). The game's own runs at start-up, on its fixed tables.
void setupLevels(OptionsTables& options, const Catalogue& catalogue);
void setupLevels(Game& game);

// Start-up: reads the catalogue, the credits and the seven language files into a new
// game.catalogue in the fixed order, then runs setupLevels(). Returns false, with `reason`
// naming the file and what is wrong with it (also logged), when content/catalogue.json or a
// language file cannot be read or is not usable, or when a category of options.tables().categories
// has no puzzles: the game must not be played then, since an empty category looks completed and its
// restart would write position 1 over the player's real position. What did load is kept.
bool loadCatalogue(Game& game, std::string& reason);

}  // namespace kb
