// Checks the puzzle catalogue the game ships: play order, the seven word files, credits and the
// pictures, so a broken edit of the content is caught before a player meets an unsolvable puzzle.
#include <gtest/gtest.h>

#include <utf8proc.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/letter_pools.h"

namespace kb {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

// These codes pick the words_<code>.json files that the tests open and are also passed to
// letterWeights, so a language added here needs both a word file and letter weights.
const std::vector<std::string> kLanguages = {"en", "de", "nl", "fr", "no", "da", "sv"};

fs::path contentDir() {
    // KELLABY_ASSETS_DIR is a macro set by the build, so the tests find the assets whatever the
    // working directory is.
    return fs::path(KELLABY_ASSETS_DIR) / "content";
}

// OrderedJson keeps object keys in file order, which the play-order comparison relies on; a plain
// nlohmann::json would sort them.
std::optional<OrderedJson> readJson(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. A
    // missing file and a damaged one therefore both come back as nothing, and the caller reports
    // the failure.
    OrderedJson doc = OrderedJson::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

// Answers the code points of UTF-8 text, or nothing when the text is not valid UTF-8.
std::optional<std::vector<utf8proc_int32_t>> codepoints(const std::string& text) {
    std::vector<utf8proc_int32_t> out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &codepoint);
        // A negative length marks a malformed or cut-off sequence. Stopping on zero as well keeps
        // the loop from standing still, because the position advances by this length.
        if (length <= 0) return std::nullopt;
        out.push_back(codepoint);
        at += length;
    }
    return out;
}

std::string encode(utf8proc_int32_t codepoint) {
    // Four bytes hold the longest UTF-8 sequence. The length returned by the encoder sets the size
    // of the string, as no terminator is written.
    utf8proc_uint8_t buffer[4];
    const utf8proc_ssize_t length = utf8proc_encode_char(codepoint, buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Answers how many code points a character becomes when its case is folded.
std::size_t foldedLength(utf8proc_int32_t codepoint) {
    const std::string text = encode(codepoint);
    utf8proc_uint8_t* folded = nullptr;
    // utf8proc_map allocates the folded text and hands it to the caller, so it is copied into a
    // string first and then released with free. A plain letter such as "a" gives 1, while the
    // sharp s folds to "ss" and gives 2.
    const utf8proc_ssize_t length = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
        static_cast<utf8proc_ssize_t>(text.size()), &folded,
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    // Zero differs from the 1 that wordProblem wants, so a letter that cannot be folded is
    // rejected too.
    if (length < 0) return 0;
    const std::string result(reinterpret_cast<const char*>(folded),
                             static_cast<std::size_t>(length));
    std::free(folded);
    const auto chars = codepoints(result);
    return chars ? chars->size() : 0;
}

// These marks take up an answer tile like a letter does, so wordProblem counts them but skips the
// letter checks for them.
bool isAllowedPunctuation(utf8proc_int32_t c) {
    return c == '!' || c == '?' || c == ',' || c == '-' || c == '\'' || c == '.';
}

// Answers what is wrong with an answer, or an empty text when it is a valid one.
std::string wordProblem(const std::string& word) {
    const auto chars = codepoints(word);
    if (!chars) return "is not valid UTF-8";
    if (chars->empty()) return "is empty";
    // This has to come before the loop: with a space at the front ruled out, the look back at i -
    // 1 below cannot reach before the first character.
    if (chars->front() == ' ' || chars->back() == ' ') return "starts or ends with a space";
    int letters = 0;
    for (std::size_t i = 0; i < chars->size(); ++i) {
        const utf8proc_int32_t c = (*chars)[i];
        if (c == ' ') {
            if ((*chars)[i - 1] == ' ') return "has two spaces in a row";
            continue;
        }
        // Spaces have already been skipped here, so the count is of tiles: "apple tree" has 10
        // characters but 9 tiles.
        ++letters;
        if (isAllowedPunctuation(c)) continue;
        const utf8proc_category_t category = utf8proc_category(c);
        // Upper-case letters pass this test on purpose so that the next one can name the real
        // problem. Digits and other marks stop here, such as the 3 in "c3po" or the semicolon in
        // "what;".
        if (category != UTF8PROC_CATEGORY_LL && category != UTF8PROC_CATEGORY_LU &&
            category != UTF8PROC_CATEGORY_LO) {
            return "has the character " + encode(c) + ", which is neither a letter nor allowed";
        }
        if (utf8proc_tolower(c) != c) return "has the upper-case letter " + encode(c);
        // A letter that folds to two letters (like the German sharp s) would change the number
        // of answer tiles once the game upper-cases it for display.
        if (foldedLength(c) != 1)
            return "has the letter " + encode(c) + ", which upper-cases to two";
    }
    // The limit applies to tiles, not bytes or characters. "feu d'artifice" has 13 with its
    // apostrophe and passes, whereas "toile d'araignée" has 15 and fails.
    if (letters < 1 || letters > 14) return "has " + std::to_string(letters) + " letters";
    return {};
}

std::set<std::string> weightedLetters(const std::string& language) {
    std::set<std::string> letters;
    for (const LetterWeight& entry : letterWeights(language)) {
        // An entry with weight zero is left out of the set, so a filler letter that matches it
        // fails the pool test.
        if (entry.weight > 0) letters.emplace(entry.letter);
    }
    return letters;
}

// Answers the width and height in a JPEG's frame header, or nothing when it is not a JPEG.
std::optional<std::pair<int, int>> jpegSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Plain char may be signed, in which case 0xFF would read as -1 and match none of the marker
    // comparisons; the cast gives values from 0 to 255.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    // A file that cannot be opened leaves the data empty, so the size test also covers a missing
    // picture and must come before the first bytes are read.
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    std::size_t at = 2;
    // The frame header is read up to at + 8, so the bound keeps those reads inside the data; a
    // file that ends before its frame header gives nothing.
    while (at + 9 < data.size()) {
        if (byte(at) != 0xFF) return std::nullopt;
        const std::uint8_t marker = byte(at + 1);
        const std::size_t length = (byte(at + 2) << 8) | byte(at + 3);
        // The three excluded markers lie in the same range but do not start a frame, so their
        // bytes must not be read as a picture size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The header stores the height before the width, so the later pair of bytes goes first
            // in the result. The bytes 0x01 0xE0 make 256 + 224 = 480.
            return std::make_pair((byte(at + 7) << 8) | byte(at + 8),
                                  (byte(at + 5) << 8) | byte(at + 6));
        }
        // The stored length includes its own two bytes but not the two marker bytes. A segment at
        // offset 2 with length 16 is thus followed by the next marker at offset 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// Reads catalogue.json afresh for each test. A fatal failure in SetUp keeps the test body from
// running, so the tests can use keys_ and credits_ without checking that they were loaded.
class CatalogueData : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto doc = readJson(contentDir() / "catalogue.json");
        ASSERT_TRUE(doc) << "catalogue.json is missing or not JSON";
        // The document is const, and its operator[] requires the key to exist, so each lookup is
        // preceded by a contains check.
        ASSERT_TRUE(doc->contains("contentMaster") && (*doc)["contentMaster"].contains("arcade"));
        for (const auto& key : (*doc)["contentMaster"]["arcade"]) {
            ASSERT_TRUE(key.is_string());
            keys_.push_back(key.get<std::string>());
        }
        ASSERT_TRUE(doc->contains("contentCredits"));
        credits_ = (*doc)["contentCredits"];
    }

    // The puzzle keys of the arcade list in play order; index 0 is position 1.
    std::vector<std::string> keys_;
    // Maps a puzzle key to its list of picture credits, one entry per picture.
    OrderedJson credits_;
};

TEST_F(CatalogueData, PlayOrderFollowsTheCollections) {
    // The runs below add up to 122 + 26 + 26 + 24 + 1 = 199. The check is fatal because the loops
    // index keys_ by those counts and would run past a shorter list.
    ASSERT_EQ(keys_.size(), 199u);
    const std::vector<std::pair<std::string, int>> runs = {
        {"arcade", 122}, {"easy", 26}, {"hard", 26}, {"animals", 24}, {"arcade", 1}};
    std::size_t at = 0;
    for (const auto& [prefix, count] : runs) {
        for (int i = 0; i < count; ++i, ++at) {
            // Searching backwards from offset 0 can match only at the start, which makes this a
            // prefix test. Position 123 is the first that must start with "easy_" and position 149
            // the first with "hard_".
            EXPECT_EQ(keys_[at].rfind(prefix + "_", 0), 0u)
                << "position " << at + 1 << " is " << keys_[at] << ", wanted " << prefix << "_*";
        }
    }
    EXPECT_EQ(keys_.back(), "arcade_curling");
}

TEST_F(CatalogueData, KeysAreLowerCaseWithOneUnderscoreAndUnique) {
    std::set<std::string> seen;
    for (const std::string& key : keys_) {
        EXPECT_TRUE(seen.insert(key).second) << key << " is listed twice";
        int underscores = 0;
        // The empty test comes first because front and back need at least one character.
        bool clean = !key.empty() && key.front() != '_' && key.back() != '_';
        for (char c : key) {
            if (c == '_') {
                ++underscores;
            } else if (c < 'a' || c > 'z') {
                clean = false;
            }
        }
        EXPECT_TRUE(clean && underscores == 1) << key;
    }
}

TEST_F(CatalogueData, EveryLanguageHoldsEveryKeyInPlayOrder) {
    for (const std::string& language : kLanguages) {
        const auto words = readJson(contentDir() / ("words_" + language + ".json"));
        ASSERT_TRUE(words) << "words_" << language << ".json is missing or not JSON";
        std::vector<std::string> order;
        for (const auto& [key, record] : words->items()) order.push_back(key);
        // Comparing whole vectors catches a missing key, an extra key and a wrong order in one go.
        EXPECT_EQ(order, keys_) << language << " does not list exactly the catalogue's keys";
    }
}

TEST_F(CatalogueData, AnswersAreSolvableTextsAndPoolsComeFromTheLanguagesBag) {
    for (const std::string& language : kLanguages) {
        const auto words = readJson(contentDir() / ("words_" + language + ".json"));
        ASSERT_TRUE(words) << language;
        const std::set<std::string> bag = weightedLetters(language);
        // An empty bag would make each filler letter of the language fail below, so it stops the
        // test here with one message.
        ASSERT_FALSE(bag.empty()) << language;
        for (const std::string& key : keys_) {
            if (!words->contains(key)) continue;  // reported by the key test
            const OrderedJson& record = (*words)[key];
            // Fatal, because the text is fetched from the field right after; the checks on the
            // content itself are not fatal, so one run can list many bad answers.
            ASSERT_TRUE(record.contains("word") && record["word"].is_string())
                << language << " " << key;
            ASSERT_TRUE(record.contains("letters") && record["letters"].is_string())
                << language << " " << key;
            const std::string word = record["word"].get<std::string>();
            const std::string problem = wordProblem(word);
            EXPECT_TRUE(problem.empty())
                << language << " " << key << ": \"" << word << "\" " << problem;

            const std::string letters = record["letters"].get<std::string>();
            const auto pool = codepoints(letters);
            ASSERT_TRUE(pool) << language << " " << key << " letters are not UTF-8";
            // The pool is counted in code points, so an "é" is one letter even though it takes two
            // bytes.
            EXPECT_EQ(pool->size(), 20u) << language << " " << key << ": \"" << letters << "\"";
            for (utf8proc_int32_t c : *pool) {
                EXPECT_TRUE(bag.count(encode(c))) << language << " " << key << ": filler letter "
                                                  << encode(c) << " is not in the language's bag";
            }
        }
    }
}

// Tests wordProblem itself on made-up answers, so that a rule that stopped rejecting would not let
// the shipped words pass unnoticed.
TEST(CatalogueWordRules, RejectsWhatTheQuestionScreenCannotShow) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"apple tree", true},
        {"feu d'artifice", true},
        {"arc-en-ciel", true},
        {"ö", true},
        {"weihnachtsmann", true},    // 14 letters
        {"fernsehturmbau", true},    // 14 letters
        {"fernsehturmbaum", false},  // 15 letters
        {"", false},
        {"Apple", false},
        {"apple  tree", false},
        {" apple", false},
        {"apple ", false},
        {"straße", false},
        {"c3po", false},
        {"what;", false},
        {"toile d'araignée", false},  // the apostrophe is a tile too: 15
        {std::string("caf\xC3", 4), false},
    };
    for (const auto& [word, valid] : cases) {
        EXPECT_EQ(wordProblem(word).empty(), valid) << "\"" << word << "\" " << wordProblem(word);
    }
}

TEST_F(CatalogueData, EveryPuzzleCreditsBothPictures) {
    for (const std::string& key : keys_) {
        ASSERT_TRUE(credits_.contains(key)) << key << " has no credits";
        const OrderedJson& entries = credits_[key];
        ASSERT_TRUE(entries.is_array() && entries.size() == 2) << key;
        for (std::size_t n = 0; n < 2; ++n) {
            const OrderedJson& entry = entries[n];
            ASSERT_TRUE(entry.contains("name") && entry["name"].is_string()) << key << " " << n + 1;
            ASSERT_TRUE(entry.contains("site") && entry["site"].is_string()) << key << " " << n + 1;
            const std::string name = entry["name"].get<std::string>();
            // The name must end in exactly one blank: "Ann " passes, while "Ann" and "Ann" with
            // two blanks fail. The size test comes first so that size() - 2 cannot wrap around.
            EXPECT_TRUE(name.size() >= 2 && name.back() == ' ' && name[name.size() - 2] != ' ')
                << key << " " << n + 1 << ": name \"" << name << "\" needs one trailing blank";
            EXPECT_FALSE(entry["site"].get<std::string>().empty()) << key << " " << n + 1;
        }
    }
}

TEST_F(CatalogueData, EveryPuzzleHasBothPicturesAndTheFallbacksExist) {
    std::vector<fs::path> pictures = {contentDir() / "en" / "airfield_1.jpg",
                                      contentDir() / "en" / "airfield_2.jpg"};
    for (const std::string& key : keys_) {
        for (int n = 1; n <= 2; ++n) {
            // The folder is "arcade" for all keys, whatever their prefix, so easy_sun has its
            // first picture at content/arcade/easy_sun_1.jpg. With 199 keys the list holds 398 of
            // these plus the two fallbacks.
            pictures.push_back(contentDir() / "arcade" / (key + "_" + std::to_string(n) + ".jpg"));
        }
    }
    for (const fs::path& picture : pictures) {
        const auto size = jpegSize(picture);
        ASSERT_TRUE(size) << picture << " is missing or not a JPEG";
        EXPECT_EQ(*size, std::make_pair(480, 480)) << picture;
    }
}

}  // namespace
}  // namespace kb
