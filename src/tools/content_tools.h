#pragma once

// Tools of the test flavour that make filler letters and catalogue text, and check the
// catalogue, the photos, the credits and the interface texts before a release. Each report is
// appended to "DEBUG.txt" in the documents directory; nothing in the game itself calls them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/catalogue.h"
#include "tools/emoji_words.h"
#include "tools/letter_pools.h"

namespace kb {

struct Game;

// Where the tools write their reports: "<documents>/DEBUG.txt"; empty when the game has no
// documents directory (a tool run without --data-dir), whose reports go to standard output.
std::filesystem::path debugFilePath(const Game& game);

// Loading the tools at start-up (test flavour only): starts a fresh report file by deleting
// DEBUG.txt. A missing file is no error; one that cannot be deleted is logged.
void loadContentTools(Game& game);

// Appends `text` and a line break to DEBUG.txt (standard output without a documents
// directory). Returns false (logged) when it cannot be written.
bool printToFile(const Game& game, std::string_view text);

// The letter source the tools use by default: the game's clock (virtual when headless, so a
// run with a fixed clock is repeatable) and the shuffle seeded from it.
LetterPoolSource gameLetterPoolSource(const Game& game);

// The tools over the game's loaded catalogue and texts. Holds the pool generator's call counter
// for the run; the game must outlive the object.
class ContentTools {
  public:
    explicit ContentTools(Game& game);
    ContentTools(Game& game, LetterPoolSource source);

    // Answers `count` letters from the language's weighted bag; empty (logged) for a language
    // without weights or a count below 1.
    std::string getRandomLetters(int count = 20, std::string_view language = "en");

    // Writes a catalogue skeleton of every key of every category (word = the key, fresh
    // letters) in the catalogue's text form. Writes nothing for a language without weights.
    void generateContentFile(const std::string& language);
    // The same for the given keys and words, paired by position; a pair missing either is left
    // out. Writes nothing for a language without weights.
    void generateContentFileLang222(const std::string& language,
                                    const std::vector<std::string>& keys,
                                    const std::vector<std::string>& words);
    // Writes one credit entry per puzzle of the catalogue, in play order (the entries of
    // creditLines(), with names and sites quoted so they read back unchanged).
    void generateCreditsFile();

    // Word and pool report of one language for every category: answers that are missing, empty
    // or longer than 14 letters, and pools with fewer characters than the keyboard takes
    // (14 less the answer's letters; a missing record has no pool).
    // Answers the number of problems found, as do the other checks.
    int checkContent(const std::string& language = "en");
    // Reports the photos of every puzzle that cannot be loaded.
    int checkImages();
    // Reports the puzzles whose two pictures show the same glyph, and those whose pictures
    // content/pictures.json (under the game's asset folder) names no glyph for: all of them
    // when the file cannot be read.
    int checkPictureSources();
    // Reports the puzzle and fallback pictures smaller than 480 x 480 pixels, which look soft
    // when zoomed, and those whose size cannot be read.
    int checkPictureSizes();
    // Reports the puzzles whose first or second credit lacks a name or a site.
    int checkCredits();
    // Reports every key listed a second time, in its own or an earlier category.
    void checkForDoubles();
    // Reports, per language, the English text keys that language lacks.
    int testTextKeys();
    // Reports, per puzzle, what makes its two pictures less than two different drawings: a glyph
    // drawn in both (main subject or corner object), a picture 2 subject that is picture 1's in
    // another pose (by name, or one family of content/catalogue_review.json), a main subject
    // that is also the subject of another puzzle's picture, and picture 1's subject found again
    // in picture 2 by its pixels (kDrawingRepeatThreshold). Each with the puzzle's number and
    // its contact sheet.
    int checkPicturePairs();
    // Reports, per puzzle and language, the rival words: what a glyph drawn in either picture is
    // called (the CLDR names and keywords) when the keyboard can spell it into the answer's
    // tiles; and each picture whose main glyph's words name the answer in fewer than four of
    // the seven languages. Those kept in content/catalogue_review.json are listed with their
    // reason and are no problem; a glyph without CLDR words is one.
    int checkRivalWords();
    // Prints how strongly picture 1's subject is found in picture 2 for every puzzle, and for
    // unrelated pairs (picture 1 of each puzzle against picture 2 of the next ten that share no
    // glyph with it): their 99th percentile and maximum. For setting kDrawingRepeatThreshold.
    void scorePicturePairs();
    // The checks before a release: photos, their sources, sizes and pairs, the content of every
    // language, rival words, texts, credits. True when none of them found a problem.
    bool releaseCheck();

    // Where the CLDR annotation files are read from (kDebianCldrDir unless set).
    void setCldrDir(std::filesystem::path dir) { cldrDir_ = std::move(dir); }

    // The credit lines the tools work from, in play order: the key, then name and site of each
    // photo's credit, separated by tabs.
    std::vector<std::string> creditLines() const;

  private:
    Game& game_;
    LetterPools pools_;
    std::filesystem::path cldrDir_;
};

// The pixel size (width, height) a JPEG or PNG file's header gives; nullopt for other bytes.
std::optional<std::pair<int, int>> pictureSize(std::string_view bytes);

// The smallest picture, in pixels a side, that stays sharp when zoomed.
inline constexpr int kSharpPictureSize = 480;

// `text` between two `quote` characters, as the generated catalogue and credit text reads it
// back: backslash, both quotes, line breaks and tabs as \\ \" \' \n \r \t, other control
// characters as a backslash and three decimal digits; UTF-8 letters as they are.
std::string quotedText(std::string_view text, char quote);

// The credit entry of `key`: up to four `[n] = { name = '…', site = '…' },` after the key.
std::string creditEntry(const std::string& key, const std::vector<CreditEntry>& credits);

// The credit entry written for one credit line: up to four name/site pairs after the key.
std::string creditEntryLine(const std::string& creditLine);

}  // namespace kb
