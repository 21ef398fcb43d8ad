/*
 * Walks the catalogue, the text tables and the picture files, and writes what it finds as reports
 * or as skeleton entries. A task collects its lines in a Report and hands the finished text to
 * printToFile, which appends to DEBUG.txt or prints when there is no documents folder. Because it
 * appends, loadContentTools has to run before the first report to clear an earlier run's file.
 * Checks that count problems return the number; releaseCheck adds up those it calls and passes
 * only at zero. Catalogue lookups answer an empty list or null when nothing is loaded, so the
 * loops need no checks of their own.
 */
#include "tools/content_tools.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "content/catalogue.h"
#include "content/lang.h"
#include "core/game.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "tools/report.h"

namespace kb {

namespace {

const std::string& kHyphens = kReportHyphens;
const std::string& kUnderscores = kReportUnderscores;

// The names each followed by ", " on one line.
std::string joinedList(const std::vector<std::string>& names) {
    std::string line;
    for (const std::string& name : names) line += name + ", ";
    return line;
}

// Empty fields are kept: a, tab, tab, b gives three parts. Even an empty line gives one part,
// which creditEntryLine relies on when it reads parts[0].
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

// Going byte by byte is fine for UTF-8, because no byte of a multi-byte character equals a space.
std::string withoutSpaces(const std::string& word) {
    std::string out;
    for (char c : word)
        if (c != ' ') out += c;
    return out;
}

// The filler letters the keyboard of `word` takes: 14 keys less the answer's letters, where
// spaces and the punctuation shown as filled tiles are no letters.
std::size_t fillerLettersNeeded(const std::string& word) {
    // Counts characters first, then takes one off for each space or punctuation mark; these are
    // single bytes, so the byte loop matches the character count. "ice cream" has 9 characters
    // less 1 space, so 8 letters and 6 fillers. The test against 14 comes before the subtraction
    // because the unsigned result would wrap round for longer answers.
    std::size_t letters = utf8Length(word);
    for (char c : word)
        if (std::string_view(" !?,-'.").find(c) != std::string_view::npos) --letters;
    return letters >= 14 ? 0 : 14 - letters;
}

// Category name in capitals for the skeleton's section comments.
std::string upperAscii(std::string text) {
    // Only a to z change; accented letters keep their bytes.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Answers a reference, so the empty list has to be static. An unknown category and a missing
// catalogue look the same to callers: no keys.
const std::vector<std::string>& keysOf(const Game& game, const std::string& category) {
    static const std::vector<std::string> none;
    if (!game.catalogue) return none;
    const auto found = game.catalogue->contentMaster.find(category);
    return found == game.catalogue->contentMaster.end() ? none : found->second;
}

// Null when the catalogue, the language or the key is missing. Otherwise the pointer leads into
// the catalogue itself and holds only as long as that entry stays there.
const PuzzleRecord* recordOf(const Game& game, const std::string& language,
                             const std::string& key) {
    if (!game.catalogue) return nullptr;
    const auto names = game.catalogue->contentNames.find(language);
    if (names == game.catalogue->contentNames.end()) return nullptr;
    const auto record = names->second.find(key);
    return record == names->second.end() ? nullptr : &record->second;
}

// The credits stored for `key`; empty when it has none.
const std::vector<CreditEntry>& creditsOf(const Game& game, const std::string& key) {
    static const std::vector<CreditEntry> none;
    if (!game.catalogue) return none;
    const auto found = game.catalogue->contentCredits.find(key);
    return found == game.catalogue->contentCredits.end() ? none : found->second;
}

// Whether photo `n` (from 1) of `key` has both a photographer and a site.
bool hasCredit(const Game& game, const std::string& key, int n) {
    if (!game.catalogue) return false;
    const auto found = game.catalogue->contentCredits.find(key);
    if (found == game.catalogue->contentCredits.end()) return false;
    // Guards the index below: with one stored entry, photo 2 has no credit.
    if (static_cast<int>(found->second.size()) < n) return false;
    const CreditEntry& entry = found->second[static_cast<std::size_t>(n - 1)];
    return !entry.name.empty() && !entry.site.empty();
}

// Both skeleton generators ask this first, so a language without letter weights leaves a log line
// and no half-filled skeleton.
bool hasPools(const std::string& language) {
    if (bagSize(language) > 0) return true;
    logLine("content tools: no letter weights for \"" + language + "\"; nothing written");
    return false;
}

// The lines of one catalogue entry with a fresh pool; `head` is the entry's first line.
void addEntry(Report& r, const std::string& head, const std::string& word,
              const std::string& pool) {
    // The head goes out unquoted, so the caller must pass it in the form the entry needs, either a
    // bare key or a bracketed, quoted one.
    r.add("\t" + head + " = {");
    r.add("\t\tword = " + quotedText(word, '"') + ",");
    r.add("\t\tletters = " + quotedText(pool, '"') + ",");
    r.add("\t},");
    r.add("");
}

}  // namespace

std::filesystem::path debugFilePath(const Game& game) {
    // An empty path is the signal on which printToFile switches to standard output.
    if (game.paths.documents.empty()) return {};
    return game.paths.documents / "DEBUG.txt";
}

void loadContentTools(Game& game) {
    if (game.paths.documents.empty()) return;
    std::error_code ec;
    // A file that does not exist is no error for this overload, so a first run logs nothing.
    std::filesystem::remove(debugFilePath(game), ec);
    if (ec) logLine("content tools: cannot delete DEBUG.txt: " + ec.message());
}

bool printToFile(const Game& game, std::string_view text) {
    const std::filesystem::path path = debugFilePath(game);
    if (path.empty()) {
        std::cout << text << '\n' << std::flush;
        return bool(std::cout);
    }
    // Append mode lets the reports of one run follow each other in the file; binary mode keeps
    // line feeds unchanged on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out) {
        out << text << '\n';
        // Flushed before the stream is tested, since a write error may only show once the buffer
        // is emptied.
        out.flush();
    }
    // One test covers both a failed open and a failed write, as each leaves the stream in a failed
    // state.
    if (!out) {
        logLine("content tools: cannot write " + path.string());
        return false;
    }
    return true;
}

LetterPoolSource gameLetterPoolSource(const Game& game) {
    LetterPoolSource source;
    // The clock holds the game by reference, so the game must outlive the source and whatever the
    // source is moved into. Fractions of a second are cut off.
    source.nowSeconds = [&game] { return static_cast<std::int64_t>(game.nowSeconds()); };
    source.shuffle = shuffleBag;
    return source;
}

ContentTools::ContentTools(Game& game) : ContentTools(game, gameLetterPoolSource(game)) {}

// Takes the clock and the shuffle from outside, so a caller can supply its own; the other
// constructor delegates here with the game's.
ContentTools::ContentTools(Game& game, LetterPoolSource source)
    : game_(game), pools_(std::move(source)), cldrDir_(kDebianCldrDir) {}

std::string ContentTools::getRandomLetters(int count, std::string_view language) {
    return pools_.getRandomLetters(count, language);
}

// Writes an entry for each key in each category, with the key itself as the word. The pool of 20
// letters asked for is above the 14 that fillerLettersNeeded can return at most.
void ContentTools::generateContentFile(const std::string& language) {
    if (!hasPools(language)) return;
    Report r;
    r.add("contentNames[" + quotedText(language, '"') + "] = {");
    r.add("");
    for (const std::string& category : game_.options.tables().categories) {
        r.add("\t-- " + upperAscii(category));
        for (const std::string& key : keysOf(game_, category))
            addEntry(r, key, key, getRandomLetters(20, language));
    }
    r.add("}");
    printToFile(game_, r.text());
}

void ContentTools::generateContentFileLang222(const std::string& language,
                                              const std::vector<std::string>& keys,
                                              const std::vector<std::string>& words) {
    if (!hasPools(language)) return;
    Report r;
    r.add("contentNames[" + quotedText(language, '"') + "] = {");
    r.add("");
    // Keys and words are paired by position and the loop ends with the shorter list: three keys
    // and two words give at most two entries. A pair with an empty side is left out without
    // shifting the others.
    for (std::size_t i = 0; i < keys.size() && i < words.size(); ++i) {
        if (keys[i].empty() || words[i].empty()) continue;
        // Brackets and quotes allow keys that are not plain identifiers.
        addEntry(r, "[" + quotedText(keys[i], '"') + "]", words[i], getRandomLetters(20, language));
    }
    r.add("}");
    printToFile(game_, r.text());
}

// One line per key: the key, then name and site for each credit, all parted by tabs. A key without
// credits still gives a line holding just the key. creditEntryLine reads this form back.
std::vector<std::string> ContentTools::creditLines() const {
    std::vector<std::string> lines;
    std::set<std::string> done;
    for (const std::string& category : game_.options.tables().categories) {
        for (const std::string& key : keysOf(game_, category)) {
            // The set spans the categories, so a key listed in two of them appears once, at its
            // first place.
            if (!done.insert(key).second) continue;
            std::string line = key;
            if (game_.catalogue) {
                const auto found = game_.catalogue->contentCredits.find(key);
                if (found != game_.catalogue->contentCredits.end())
                    for (const CreditEntry& entry : found->second)
                        line += "\t" + entry.name + "\t" + entry.site;
            }
            lines.push_back(line);
        }
    }
    return lines;
}

// Both kinds of quote are escaped whichever one encloses the text, so the body is the same for
// either. Control bytes without a short form become a backslash and three decimal digits: byte 7
// gives \007 and byte 127 gives \127.
std::string quotedText(std::string_view text, char quote) {
    std::string out(1, quote);
    for (const char c : text) {
        // Compared as unsigned, because where char is signed the bytes of accented letters are
        // negative and would pass for control codes.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    // Three decimal digits, so a digit after the escape is not read into it.
                    const std::string digits = std::to_string(byte);
                    out += "\\" + std::string(3 - digits.size(), '0') + digits;
                } else {
                    out += c;  // UTF-8 sequences stay as they are
                }
        }
    }
    return out + quote;
}

// Writes at most the first four credits, numbered from 1. No credits give "key = { },"; one gives
// "key = { [1] = { name = 'A', site = 'B' },},". The key is written as it is, without quotes.
std::string creditEntry(const std::string& key, const std::vector<CreditEntry>& credits) {
    std::string line = key + " = { ";
    for (std::size_t n = 0; n < 4 && n < credits.size(); ++n) {
        if (n > 0) line += "   ";
        line += "[" + std::to_string(n + 1) + "] = { name = " + quotedText(credits[n].name, '\'') +
                ", site = " + quotedText(credits[n].site, '\'') + " },";
    }
    return line + "},";
}

// Part 0 is the key and the pairs start at part 1. With a key and three more fields there are 4
// parts: pair 0 needs index 2 and is taken, pair 1 needs index 4 and is not, so the third field is
// dropped.
std::string creditEntryLine(const std::string& creditLine) {
    const std::vector<std::string> parts = splitTabs(creditLine);
    std::vector<CreditEntry> credits;
    // A pair is a photographer and a site; a lone name at the end makes no pair.
    for (std::size_t pair = 0; 2 + 2 * pair < parts.size(); ++pair)
        credits.push_back({parts[1 + 2 * pair], parts[2 + 2 * pair]});
    return creditEntry(parts[0], credits);
}

void ContentTools::generateCreditsFile() {
    Report r;
    r.heading("CREDITS FILE: ");
    // Straight from the catalogue rather than through the tab-separated credit lines, so a name
    // holding a tab comes out as it is stored.
    std::set<std::string> done;
    for (const std::string& category : game_.options.tables().categories) {
        for (const std::string& key : keysOf(game_, category)) {
            // Skips repeated keys just as creditLines does, so both list the same keys in the same
            // order.
            if (!done.insert(key).second) continue;
            r.add(creditEntry(key, creditsOf(game_, key)));
        }
    }
    r.add(kHyphens);
    printToFile(game_, r.text());
}

// Counts words, pools and problems per category, and returns the problems of all categories
// together. For a single key whose word has 15 letters, the word is counted twice and no fillers
// are needed, so the summary reads "Content: 2/1 (Letter combos: 1/1)" with 1 problem.
int ContentTools::checkContent(const std::string& language) {
    Report r;
    r.heading("Debug report: " + language);
    int allProblems = 0;
    for (const std::string& category : game_.options.tables().categories) {
        r.add("CATEGORY: " + category);
        r.add("");
        const std::vector<std::string>& keys = keysOf(game_, category);
        const int total = static_cast<int>(keys.size());
        int words = 0, pools = 0, problems = 0;
        std::vector<std::string> missingWords, shortPools;
        for (const std::string& key : keys) {
            const PuzzleRecord* record = recordOf(game_, language, key);
            // Spaces do not count towards the limit of 14, but punctuation does, unlike in
            // fillerLettersNeeded. Without a record the word reads as empty.
            const std::string w = record ? withoutSpaces(record->word) : std::string();
            // A word that is too long or empty is counted twice on purpose: the count then
            // differs from the number of keys and the key shows under "Missing words:".
            if (utf8Length(w) > 14) {
                // The record cannot be null here: without one, w is empty and its length is 0.
                r.add(record->word);
                ++words, ++problems;
                missingWords.push_back(key);
            } else if (w.empty()) {
                r.add("");
                ++words, ++problems;
                missingWords.push_back(key);
            }
            if (record) {
                ++words;
            } else {
                ++problems;
                missingWords.push_back(key);
            }
            // The keyboard takes 14 - n filler letters after the answer's n letters, so the
            // pool must hold that many characters (accented letters are two bytes each).
            if (record && utf8Length(record->letters) >= fillerLettersNeeded(record->word)) {
                // A four-letter word such as "tree" needs at least 10 characters in its pool to
                // get here.
                ++pools;
            } else {
                ++problems;
                shortPools.push_back(key);
            }
        }
        if (problems > 0) {
            r.add("******* PROBLEM FOUND *******");
            r.add("");
        }
        if (words != total) {
            r.add("Missing words:");
            for (const std::string& key : missingWords) r.add(key);
            r.add("");
        }
        // Each key raised either `pools` or the list of short pools, so the counts differ exactly
        // when that list has entries.
        if (pools != total) {
            r.add("Words with not enough letters:");
            for (const std::string& key : shortPools) r.add(key);
            r.add("");
        }
        r.add("Content: " + std::to_string(words) + "/" + std::to_string(total) +
              " (Letter combos: " + std::to_string(pools) + "/" + std::to_string(total) + ")");
        r.add("Problems found: " + std::to_string(problems));
        // The category's count restarts at zero on the next round, so it is added to the returned
        // sum here.
        allProblems += problems;
        r.add(kUnderscores);
        r.add("");
    }
    r.add(kHyphens);
    printToFile(game_, r.text());
    return allProblems;
}

namespace {
// The photo and credit reports share one form: per category, both photos of every puzzle are
// looked at, then "<found>/<expected> files found!" and the missing "<key>_<n>" names.
// Answers the report and how many were missing.
std::pair<std::string, int> bothPhotosReport(
    const Game& game, const std::string& title,
    const std::function<bool(const std::string& category, const std::string& key, int n)>&
        present) {
    // The caller decides through `present` what counts as found; this function does the walking
    // and the counting.
    int allMissing = 0;
    Report r;
    r.heading(title);
    for (const std::string& category : game.options.tables().categories) {
        r.add("Category: " + category);
        const std::vector<std::string>& keys = keysOf(game, category);
        int found = 0;
        std::vector<std::string> missing;
        for (const std::string& key : keys) {
            for (int n = 1; n <= 2; ++n) {
                if (present(category, key, n))
                    ++found;
                else
                    missing.push_back(key + "_" + std::to_string(n));
            }
        }
        // Each key expects two photos, so 10 keys with 3 photos missing read "17/20 files found!".
        r.add(std::to_string(found) + "/" + std::to_string(2 * keys.size()) + " files found!");
        allMissing += static_cast<int>(missing.size());
        if (!missing.empty()) {
            r.add("Missing:");
            r.add(joinedList(missing));
        }
        r.add("");
    }
    r.add(kHyphens);
    return {r.text(), allMissing};
}
}  // namespace

int ContentTools::checkImages() {
    const auto [text, missing] = bothPhotosReport(
        game_,
        "Image report: ", [this](const std::string& category, const std::string& key, int n) {
            // Asks only whether the image is there; its dimensions are left to checkPictureSizes.
            return game_.res().imageExists(photoPath(category, key, n));
        });
    printToFile(game_, text);
    return missing;
}

// Reads width and height, in that order, from the header bytes of a PNG or JPEG without decoding
// the image. Nullopt for other formats and for data that ends or breaks off before the size.
std::optional<std::pair<int, int>> pictureSize(std::string_view bytes) {
    // The cast keeps bytes from 0x80 up positive; a signed char would spoil the shifts and the
    // comparisons with 0xFF.
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto word = [&at](std::size_t i) { return at(i) << 8 | at(i + 1); };
    // 24 bytes are needed because the width fills bytes 16 to 19 and the height 20 to 23, most
    // significant byte first.
    if (bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n" &&
        bytes.substr(12, 4) == "IHDR") {
        const auto big = [&at](std::size_t i) {
            return static_cast<long>(at(i)) << 24 | at(i + 1) << 16 | at(i + 2) << 8 | at(i + 3);
        };
        // The result is a pair of int, so larger values are turned away before the casts.
        if (big(16) > INT32_MAX || big(20) > INT32_MAX) return std::nullopt;
        return std::pair<int, int>(static_cast<int>(big(16)), static_cast<int>(big(20)));
    }
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
    // Walk the marker segments up to the frame header, which holds height and width.
    std::size_t i = 2;
    // Marker and length take four bytes, so the reads up to i + 3 stay inside the data.
    while (i + 4 <= bytes.size()) {
        if (at(i) != 0xFF) return std::nullopt;
        const unsigned marker = at(i + 1);
        if (marker == 0xFF) {  // fill byte
            // Moves on by one byte only, since the next 0xFF may be the one that starts the
            // marker.
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;  // markers without a segment
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame
        const std::size_t length = static_cast<std::size_t>(word(i + 2));
        // C4, C8 and CC lie in the same range as the frame markers but do not start a frame, so
        // their segments are skipped like others.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The width ends at byte i + 8, hence at least i + 9 bytes. The length counts its own
            // two bytes, one for precision and four for the size, which makes 7.
            if (length < 7 || i + 9 > bytes.size()) return std::nullopt;
            // The height is stored first, so the two are swapped to answer width and then height.
            return std::pair<int, int>(word(i + 7), word(i + 5));
        }
        if (length < 2) return std::nullopt;
        // The length includes its own two bytes but not the two of the marker: a segment at 2 with
        // length 16 is followed by the next one at 20.
        i += 2 + length;
    }
    return std::nullopt;
}

int ContentTools::checkPictureSources() {
    // content/pictures.json: {"pictures": {"<key>": [{"glyph": "<name>", ...}, {...}]}}.
    std::map<std::string, std::vector<std::string>> glyphs;
    const std::string file = "content/pictures.json";
    // An absent file becomes an empty text, which fails to parse and so takes the same path as a
    // damaged one.
    const auto text = readWholeFile(game_.paths.assets / file);
    try {
        const nlohmann::json doc = nlohmann::json::parse(text.value_or(""));
        for (const auto& [key, pictures] : doc.at("pictures").items()) {
            for (const auto& picture : pictures) {
                const auto glyph = picture.find("glyph");
                // A picture without a glyph name is kept as an empty text, so the number of
                // pictures per key stays right for the test below.
                glyphs[key].push_back(glyph != picture.end() && glyph->is_string()
                                          ? glyph->get<std::string>()
                                          : std::string());
            }
        }
    } catch (const nlohmann::json::exception& e) {
        logLine("content tools: cannot read " + file + ": " + e.what());
        // Drops what was read before the error, so all keys are reported as without a glyph
        // instead of some by chance.
        glyphs.clear();
    }

    Report r;
    r.heading("Picture sources: ");
    int problems = 0;
    for (const std::string& category : game_.options.tables().categories) {
        r.add("Category: " + category);
        std::vector<std::string> same, unknown;
        for (const std::string& key : keysOf(game_, category)) {
            const auto found = glyphs.find(key);
            // Exactly two named glyphs are required before they are compared, so a key lands in at
            // most one of the lists and counts as one problem.
            if (found == glyphs.end() || found->second.size() != 2 || found->second[0].empty() ||
                found->second[1].empty()) {
                unknown.push_back(key);
            } else if (found->second[0] == found->second[1]) {
                same.push_back(key + " (" + found->second[0] + ")");
            }
        }
        r.add("Same glyph in both pictures: " + std::to_string(same.size()));
        for (const std::string& line : same) r.add(line);
        r.add("Pictures without a glyph: " + std::to_string(unknown.size()));
        if (!unknown.empty()) r.add(joinedList(unknown));
        r.add("");
        problems += static_cast<int>(same.size() + unknown.size());
    }
    r.add(kHyphens);
    printToFile(game_, r.text());
    return problems;
}

int ContentTools::checkPictureSizes() {
    // Answers nullopt for a picture that is large enough, otherwise the text shown behind its
    // name. Both sides must reach the limit. An unreadable file and an unknown format both read
    // "no size".
    const auto sizeProblem = [this](const std::string& path) -> std::optional<std::string> {
        const auto bytes = readWholeFile(game_.paths.assets / path);
        const auto size = bytes ? pictureSize(*bytes) : std::nullopt;
        if (!size) return "no size";
        if (size->first >= kSharpPictureSize && size->second >= kSharpPictureSize)
            return std::nullopt;
        return std::to_string(size->first) + " x " + std::to_string(size->second);
    };
    const std::string sharp = std::to_string(kSharpPictureSize);
    Report r;
    r.heading("Picture sizes: ");
    int problems = 0;
    // Shared by the categories and the fallback pictures; it adds to `problems` by reference, so
    // each call counts towards the result.
    const auto section = [&](const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& pictures) {
        r.add(title);
        std::vector<std::string> small;
        for (const auto& [name, path] : pictures)
            if (const auto problem = sizeProblem(path))
                small.push_back(name + " (" + *problem + ")");
        r.add(std::to_string(pictures.size() - small.size()) + "/" +
              std::to_string(pictures.size()) + " pictures at least " + sharp + " x " + sharp);
        if (!small.empty()) {
            r.add("Too small:");
            r.add(joinedList(small));
        }
        r.add("");
        problems += static_cast<int>(small.size());
    };
    for (const std::string& category : game_.options.tables().categories) {
        std::vector<std::pair<std::string, std::string>> pictures;
        for (const std::string& key : keysOf(game_, category))
            for (int n = 1; n <= 2; ++n)
                pictures.emplace_back(key + "_" + std::to_string(n), photoPath(category, key, n));
        section("Category: " + category, pictures);
    }
    // These belong to no category, so the loop above does not reach them.
    section("Fallback pictures",
            {{"airfield_1", fallbackPhotoPath(1)}, {"airfield_2", fallbackPhotoPath(2)}});
    r.add(kHyphens);
    printToFile(game_, r.text());
    return problems;
}

int ContentTools::checkCredits() {
    // Both photos are shown with a credit, so both entries are checked.
    const auto [text, missing] = bothPhotosReport(
        game_, "Credits: ", [this](const std::string&, const std::string& key, int n) {
            // Credits are stored by key alone, so the category is ignored. A photographer without
            // a site, or the reverse, counts as missing.
            return hasCredit(game_, key, n);
        });
    printToFile(game_, text);
    return missing;
}

void ContentTools::checkForDoubles() {
    Report r;
    r.heading("Doubles: ");
    // Kept across categories, so a repeat is found within one category as well as between two. A
    // key that occurs three times is reported twice.
    std::set<std::string> seen;
    for (const std::string& category : game_.options.tables().categories) {
        r.add("Category: " + category);
        for (const std::string& key : keysOf(game_, category))
            if (!seen.insert(key).second) r.add("DOUBLE FOUND: " + key);
        r.add("");
    }
    r.add(kHyphens);
    printToFile(game_, r.text());
}

int ContentTools::testTextKeys() {
    Report r;
    r.heading("TEXTKEYS: ");
    // Static, because tableOf answers a reference to it when a language has no table.
    static const TextTable none;
    const auto tableOf = [this](const std::string& code) -> const TextTable& {
        if (!game_.lang) return none;
        const auto found = game_.lang->languages.find(code);
        return found == game_.lang->languages.end() ? none : found->second;
    };
    // English sets the keys the others are measured against. A key that exists only in another
    // language is not reported.
    const TextTable& reference = tableOf("en");
    int problems = 0;
    for (const std::string& code : languageList()) {
        const TextTable& table = tableOf(code);
        std::vector<std::string> missing;
        for (const auto& entry : reference)
            if (table.find(entry.first) == table.end()) missing.push_back(entry.first);
        r.add(code + ": ");
        r.add("Problems: " + std::to_string(missing.size()));
        problems += static_cast<int>(missing.size());
        r.add(joinedList(missing));
        r.add("");
    }
    r.add(kHyphens);
    printToFile(game_, r.text());
    return problems;
}

// The counts are added instead of stopping at the first failure, so one run writes the reports of
// all these checks. checkForDoubles returns no count and is not part of it.
bool ContentTools::releaseCheck() {
    int problems = checkImages();
    problems += checkPictureSources();
    problems += checkPictureSizes();
    problems += checkPicturePairs();
    // A fixed list, whereas testTextKeys follows languageList(); a new language has to be added
    // here before its words are checked.
    for (const char* code : {"en", "de", "da", "nl", "fr", "no", "sv"})
        problems += checkContent(code);
    problems += checkRivalWords();
    problems += testTextKeys();
    problems += checkCredits();
    return problems == 0;
}

}  // namespace kb
