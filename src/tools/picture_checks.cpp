// The content tools' checks of what the two pictures of every puzzle show: two different
// drawings, and no word in them that the keyboard can spell instead of the answer.

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "content/catalogue.h"
#include "content/lang.h"
#include "core/game.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "tools/catalogue_review.h"
#include "tools/content_tools.h"
#include "tools/emoji_words.h"
#include "tools/picture_pairs.h"
#include "tools/report.h"
#include "tools/rival_words.h"

namespace kb {

namespace {

// The contact sheets show fifty puzzles each, in play order.
constexpr int kPuzzlesPerSheet = 50;
// A picture points to the word when its glyph's words name the answer in this many languages.
constexpr int kPointingLanguages = 4;

// Answers a shared empty list when there is no catalogue or no such category, so the checks simply
// loop over nothing. The list is static because a reference to it is returned.
const std::vector<std::string>& keysIn(const Game& game, const std::string& category) {
    static const std::vector<std::string> none;
    if (!game.catalogue) return none;
    const auto found = game.catalogue->contentMaster.find(category);
    return found == game.catalogue->contentMaster.end() ? none : found->second;
}

// "12 arcade_crab (sheet 1)": how a reviewer finds the puzzle on the contact sheets.
std::string puzzleName(int position, const std::string& key) {
    // Positions start at 1, so 50 is still on sheet 1 (49 / 50 + 1) and 51 is the first on sheet
    // 2.
    return std::to_string(position) + " " + key + " (sheet " +
           std::to_string((position - 1) / kPuzzlesPerSheet + 1) + ")";
}

// Rounds for display only. The checks compare the full value, so a score just under the threshold
// can print the same as the threshold.
std::string twoDigits(double score) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", score);
    return text;
}

// The heading with its count is written even for an empty list, so the report shows that the check
// ran.
void section(Report& r, const std::string& title, const std::vector<std::string>& lines) {
    r.add(title + ": " + std::to_string(lines.size()));
    for (const std::string& line : lines) r.add(line);
}

// content/pictures.json of the game's assets; nullopt (the reason in `error`) when unreadable.
std::optional<PictureSources> loadSources(const Game& game, std::string& error) {
    const auto text = readWholeFile(game.paths.assets / "content" / "pictures.json");
    if (!text) {
        error = "content/pictures.json cannot be read";
        return std::nullopt;
    }
    auto sources = parsePictureSources(*text, error);
    // Puts the file name before the parser's reason, since the message may be all that is written
    // about the failure.
    if (!sources) error = "content/pictures.json: " + error;
    return sources;
}

// content/catalogue_review.json; an absent file is an empty review.
std::optional<CatalogueReview> loadReview(const Game& game, std::string& error) {
    const std::filesystem::path file = game.paths.assets / "content" / "catalogue_review.json";
    std::error_code ec;
    // A file whose existence cannot be determined also counts as absent here. One that exists but
    // cannot be read or parsed is an error, so kept exceptions are not dropped silently.
    if (!std::filesystem::exists(file, ec)) return CatalogueReview{};
    const auto text = readWholeFile(file);
    if (!text) {
        error = "content/catalogue_review.json cannot be read";
        return std::nullopt;
    }
    auto review = parseCatalogueReview(*text, error);
    if (!review) error = "content/catalogue_review.json: " + error;
    return review;
}

// The two pictures of `key`, or null when pictures.json does not name both.
const std::vector<PictureSource>* pairOf(const PictureSources& sources, const std::string& key) {
    // Demands exactly two pictures, both with a glyph, so callers may index 0 and 1 without
    // checking. The pointer leads into `sources` and is valid only as long as that map is.
    const auto found = sources.find(key);
    if (found == sources.end() || found->second.size() != 2 || found->second[0].glyph.empty() ||
        found->second[1].glyph.empty())
        return nullptr;
    return &found->second;
}

// `n` is the picture's number counted from 1, unlike the indexes into the pair. Nullopt means the
// photo could not be decoded.
std::optional<GreyPixels> decodePhoto(const Game& game, const std::string& category,
                                      const std::string& key, int n) {
    return decodeGreyPixels(game.paths.assets / photoPath(category, key, n));
}

// Ends a report whose inputs could not be read: the reason logged and written, one problem.
int cannotCheck(Game& game, Report& r, const std::string& error) {
    // Answering 1 makes an unreadable input count as a problem, so a check that could not run does
    // not pass as one that found nothing.
    logLine("content tools: " + error);
    r.add("Cannot check: " + error);
    r.add(kReportHyphens);
    printToFile(game, r.text());
    return 1;
}

}  // namespace

int ContentTools::checkPicturePairs() {
    Report r;
    r.heading("Picture pairs: ");
    std::string error;
    const auto sources = loadSources(game_, error);
    // The review is read only after the sources were, so `error` still holds the first failure.
    const auto review = sources ? loadReview(game_, error) : std::nullopt;
    if (!sources || !review) {
        return cannotCheck(game_, r, error);
    }
    int problems = 0;
    for (const std::string& category : game_.options.tables().categories) {
        r.add("Category: " + category);
        // These lists and the map below start afresh for each category, so a subject used in two
        // categories is not reported as shared.
        std::vector<std::string> shared, variants, twice, repeats, unchecked;
        // Main glyph → the first puzzle picture that shows it as its subject.
        std::map<std::string, std::string> subjectOf;
        const std::vector<std::string>& keys = keysIn(game_, category);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            const std::string name = puzzleName(static_cast<int>(i) + 1, key);
            const std::vector<PictureSource>* pair = pairOf(*sources, key);
            if (!pair) continue;  // the picture sources check reports it
            const PictureSource& one = (*pair)[0];
            const PictureSource& two = (*pair)[1];

            // Sets are sorted, which set_intersection requires, and they hold each glyph once, so
            // a shared glyph gives one line per puzzle.
            const std::set<std::string> a = glyphsOf(one), b = glyphsOf(two);
            std::vector<std::string> common;
            std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                                  std::back_inserter(common));
            for (const std::string& glyph : common)
                shared.push_back(name + ": " + glyph + " in both pictures");
            // Equal main glyphs are left out, so this list holds only subjects with different
            // names that count as the same thing, by their names or by a family in the review.
            if (one.glyph != two.glyph && sameThing(one.glyph, two.glyph, review->families))
                variants.push_back(name + ": " + two.glyph + " is " + one.glyph + " again");

            for (int n = 0; n < 2; ++n) {
                const std::string& glyph = (*pair)[static_cast<std::size_t>(n)].glyph;
                const std::string here = name + " picture " + std::to_string(n + 1);
                // emplace leaves an existing entry alone, so every later picture is compared with
                // the first that had the glyph. Three puzzles sharing a subject give two lines,
                // both naming the first.
                const auto [first, isNew] = subjectOf.emplace(glyph, here);
                // The stored text starts with the puzzle's name, so this prefix test skips a
                // repeat within the same puzzle. The name includes position and sheet, so puzzle 1
                // is not mistaken for puzzle 12.
                if (!isNew && first->second.rfind(name, 0) != 0)
                    twice.push_back(here + ": " + glyph + " is also the subject of " +
                                    first->second);
            }

            // The comparison by pixels needs the area of picture 1 that holds the subject. The
            // glyph checks above have already run for this puzzle, and the gap itself is counted
            // as a problem.
            if (!one.subject) {
                unchecked.push_back(name + ": picture 1 names no subject area");
                continue;
            }
            // Decoded for one puzzle at a time, so the pixels of only two photos are held at once.
            const auto pixelsOne = decodePhoto(game_, category, key, 1);
            const auto pixelsTwo = decodePhoto(game_, category, key, 2);
            if (!pixelsOne || !pixelsTwo) {
                unchecked.push_back(name + ": a picture cannot be read");
                continue;
            }
            const double score = drawingRepeatScore(*pixelsOne, *one.subject, *pixelsTwo);
            // A higher score means a stronger match. The threshold itself counts as a repeat, as
            // "or more" in the section title says.
            if (score >= kDrawingRepeatThreshold)
                repeats.push_back(name + ": picture 2 draws picture 1's " + one.glyph +
                                  " again (score " + twoDigits(score) + ")");
        }
        section(r, "Glyphs in both pictures", shared);
        section(r, "Picture 2 shows picture 1's subject in another pose", variants);
        section(r, "Subjects of pictures in two puzzles", twice);
        section(r,
                "Drawings of picture 1 found in picture 2 (score " +
                    twoDigits(kDrawingRepeatThreshold) + " or more)",
                repeats);
        section(r, "Pairs that cannot be compared", unchecked);
        r.add("");
        // Counts lines, not puzzles: one puzzle can add to several of these lists.
        problems += static_cast<int>(shared.size() + variants.size() + twice.size() +
                                     repeats.size() + unchecked.size());
    }
    r.add(kReportHyphens);
    printToFile(game_, r.text());
    return problems;
}

int ContentTools::checkRivalWords() {
    Report r;
    r.heading("Rival words: ");
    std::string error;
    EmojiWords names;
    const auto sources = loadSources(game_, error);
    const auto review = sources ? loadReview(game_, error) : std::nullopt;
    // Each step runs only if the one before it succeeded, so the CLDR files are not touched when
    // the sources or the review failed, and `error` keeps the first reason.
    const bool named = review && names.load(cldrDir_, languageList(), error);
    if (!named) {
        return cannotCheck(game_, r, error);
    }
    int problems = 0;
    for (const std::string& category : game_.options.tables().categories) {
        r.add("Category: " + category);
        std::vector<std::string> rivals, keptRivals, weak, keptWeak, unnamed;
        const std::vector<std::string>& keys = keysIn(game_, category);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            const std::string name = puzzleName(static_cast<int>(i) + 1, key);
            const std::vector<PictureSource>* pair = pairOf(*sources, key);
            if (!pair) continue;  // the picture sources check reports it
            // Glyphs of both pictures without repeats, in the order met, so one drawn in both is
            // looked up once and cannot give the same rival line twice.
            std::vector<std::string> glyphs;
            for (const PictureSource& picture : *pair)
                for (const std::string& glyph : glyphsOf(picture)) {
                    if (std::find(glyphs.begin(), glyphs.end(), glyph) != glyphs.end()) continue;
                    glyphs.push_back(glyph);
                    if (!names.emojiOf(glyph)) unnamed.push_back(name + ": " + glyph);
                }
            // The exceptions are nested by puzzle key, then language, then word, and are followed
            // in that order below.
            const auto kept = review->keptRivals.find(key);
            // One tally per picture of the languages in which its main glyph names the answer.
            std::vector<int> pointing(pair->size(), 0);
            for (const std::string& language : languageList()) {
                if (!game_.catalogue) break;
                const auto records = game_.catalogue->contentNames.find(language);
                // A language without this puzzle is passed over and adds nothing to the tally, so
                // it weighs against the picture; the report still says "of 7".
                if (records == game_.catalogue->contentNames.end()) continue;
                const auto record = records->second.find(key);
                if (record == records->second.end()) continue;
                const PuzzleRecord& puzzle = record->second;
                // Only the main glyph can point to the answer, while the rivals below come from
                // every glyph drawn in either picture.
                for (std::size_t n = 0; n < pair->size(); ++n)
                    pointing[n] +=
                        namesAnswer(puzzle.word, names.words((*pair)[n].glyph, language));
                for (const std::string& glyph : glyphs) {
                    for (const std::string& word :
                         rivalWords(puzzle.word, puzzle.letters, names.words(glyph, language))) {
                        const std::string line =
                            name + " " + language + ": " + word + " (" + glyph + ")";
                        // Stays empty unless the review keeps this word for this puzzle and
                        // language. An exception with an empty reason therefore does not count,
                        // and the word is still reported as a rival.
                        std::string reason;
                        if (kept != review->keptRivals.end()) {
                            const auto inLanguage = kept->second.find(language);
                            if (inLanguage != kept->second.end()) {
                                const auto why = inLanguage->second.find(word);
                                if (why != inLanguage->second.end()) reason = why->second;
                            }
                        }
                        if (reason.empty())
                            rivals.push_back(line);
                        else
                            keptRivals.push_back(line + ": " + reason);
                    }
                }
            }
            for (std::size_t n = 0; n < pair->size(); ++n) {
                // Naming the answer in 4 languages is enough; 3 puts the picture on one of the two
                // lists.
                if (pointing[n] >= kPointingLanguages) continue;
                const std::string line = name + " picture " + std::to_string(n + 1) + " " +
                                         (*pair)[n].glyph + ": " + std::to_string(pointing[n]) +
                                         " of 7 languages";
                const auto exception = review->notPointing.find(key);
                const int number = static_cast<int>(n) + 1;
                // Being listed is enough here, even with an empty reason, unlike with the rivals
                // above. The count() test comes first because at() throws for an absent number.
                if (exception != review->notPointing.end() && exception->second.count(number))
                    keptWeak.push_back(line + ": " + exception->second.at(number));
                else
                    weak.push_back(line);
            }
        }
        section(r, "Rival words", rivals);
        section(r, "Rival words kept", keptRivals);
        section(r, "Pictures whose words name the answer in fewer than 4 languages", weak);
        section(r, "Of those, kept", keptWeak);
        section(r, "Glyphs without CLDR words", unnamed);
        r.add("");
        // The two kept lists are printed for the reader but left out of the total.
        problems += static_cast<int>(rivals.size() + weak.size() + unnamed.size());
    }
    r.add(kReportHyphens);
    printToFile(game_, r.text());
    return problems;
}

// Works in two passes per category: it first prepares the grids of every puzzle, then scores each
// puzzle against itself and against its neighbours. It only reports figures and judges none of
// them.
void ContentTools::scorePicturePairs() {
    Report r;
    r.heading("Picture pair scores: ");
    std::string error;
    const auto sources = loadSources(game_, error);
    const auto review = sources ? loadReview(game_, error) : std::nullopt;
    if (!sources || !review) {
        r.add("Cannot score: " + error);
        r.add(kReportHyphens);
        printToFile(game_, r.text());
        return;
    }
    // Bounds the work: each puzzle meets at most ten others, so the time grows with the number of
    // puzzles and not with its square.
    constexpr std::size_t kPartners = 10;
    for (const std::string& category : game_.options.tables().categories) {
        r.add("Category: " + category);
        const std::vector<std::string>& keys = keysIn(game_, category);
        // Indexed like `keys`, with nullopt where a photo or a subject area is lacking. Preparing
        // each grid once pays off because it can take part in up to 11 scores, its own pair and
        // ten unrelated ones.
        std::vector<std::optional<GreyGrid>> subjects(keys.size()), seconds(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::vector<PictureSource>* pair = pairOf(*sources, keys[i]);
            const auto one = decodePhoto(game_, category, keys[i], 1);
            const auto two = decodePhoto(game_, category, keys[i], 2);
            if (pair && (*pair)[0].subject && one)
                subjects[i] = repeatSubject(*one, *(*pair)[0].subject);
            if (two) seconds[i] = repeatPicture(*two);
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!subjects[i] || !seconds[i]) continue;
            r.add(puzzleName(static_cast<int>(i) + 1, keys[i]) + ": " +
                  twoDigits(repeatScore(*subjects[i], *seconds[i])));
        }
        std::vector<std::pair<double, std::string>> unrelated;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::vector<PictureSource>* pi = pairOf(*sources, keys[i]);
            if (!pi || !subjects[i]) continue;
            const std::set<std::string> drawn = glyphsOf((*pi)[0]);
            // Stopping below keys.size() keeps a puzzle from meeting itself after the wrap: with 5
            // puzzles each meets the other 4.
            for (std::size_t k = 1; k <= kPartners && k < keys.size(); ++k) {
                // Wraps round at the end of the list: with 200 puzzles, i = 195 and k = 7 give j =
                // 2, printed as "196 against 3".
                const std::size_t j = (i + k) % keys.size();
                const std::vector<PictureSource>* pj = pairOf(*sources, keys[j]);
                if (!pj || !seconds[j]) continue;
                // A pair that shows the same thing, be it in another pose, may score high for a
                // good reason. Leaving it out keeps these figures a measure of chance likeness.
                bool related = false;
                for (const std::string& g : glyphsOf((*pj)[1]))
                    for (const std::string& h : drawn) related |= sameThing(g, h, review->families);
                if (related) continue;
                unrelated.emplace_back(repeatScore(*subjects[i], *seconds[j]),
                                       std::to_string(i + 1) + " against " + std::to_string(j + 1));
            }
        }
        // Ascending by score, which both the percentile index and back() as the maximum rely on.
        std::sort(unrelated.begin(), unrelated.end());
        if (!unrelated.empty()) {
            // With 200 pairs the index is 198, the second highest score. The division rounds down,
            // so the index stays inside the list, and a single pair gives index 0.
            const auto& p99 = unrelated[unrelated.size() * 99 / 100];
            r.add("Unrelated pairs: " + std::to_string(unrelated.size()) + ", 99th percentile " +
                  twoDigits(p99.first) + ", maximum " + twoDigits(unrelated.back().first) + " (" +
                  unrelated.back().second + ")");
        }
        r.add("");
    }
    r.add(kReportHyphens);
    printToFile(game_, r.text());
}

}  // namespace kb
