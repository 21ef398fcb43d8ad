/*
 * Tests the content tools, which check the catalogue, pictures, credits and texts and generate
 * catalogue text, by comparing the report file they write. ContentToolsTest swaps a small
 * catalogue and a fixed letter source into a headless game, so whole reports can be predicted. The
 * later tests use the shipped content or go through runContentTool, which picks a tool by name and
 * answers with a status. Reports are appended to one file, so a test that runs several tools and
 * wants separate reports removes that file in between.
 */
#include "tools/content_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "content/lang.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"
#include "tools/tool_runner.h"

namespace kb {
namespace {

// Both rules must match the tools character for character, 46 hyphens and 47 underscores.
// ReleaseCheckRunsItsChecksInOrderWithoutTheDoubles also finds report titles by them.
const std::string kHyphens(46, '-');
const std::string kUnderscores(47, '_');

// The report as the file holds it: every line after a line break, and one final line break.
std::string report(const std::vector<std::string>& lines) {
    // report({"a", "b"}) gives "\na\nb\n", and an empty entry becomes a blank line. Two reports in
    // one file are therefore parted by a blank line.
    std::string text;
    for (const std::string& line : lines) text += "\n" + line;
    return text + "\n";
}

// Keeps empty pieces, so positions match the file: "a\nb\n" gives "a", "b" and a last empty
// string, and an empty text gives one empty string. Tests that index or count lines rely on this.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        // Without a further line break the count passed is npos, which takes the rest of the text.
        lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// A letter source with a fixed clock and a shuffle that leaves the bag in table order, so a
// pool is the first letters of the weight table ("aaaaaaaaaaabbbbbcccc" in English).
LetterPoolSource orderedSource() {
    // Both hooks are replaced because either would make the pools vary: the clock is constant, and
    // the shuffle ignores its seed and leaves the list untouched.
    LetterPoolSource s;
    s.nowSeconds = [] { return std::int64_t{1'700'000'000}; };
    s.shuffle = [](std::vector<std::string>&, std::uint32_t) {};
    return s;
}

// A small catalogue holding one of each problem the checks look for: a 15-letter answer (with
// a space that does not count), a one-letter answer whose pool of seven accented letters is
// fourteen bytes but too short for its keyboard, a key without a record and without photos, a
// missing credit and a credit without a site. The first three keys have photos in the shipped
// assets.
class ContentToolsTest : public ::testing::Test {
  protected:
    // Narrows the game to one category and gives it a catalogue object of its own. Tests then edit
    // that object in place between runs, and the tools pick up the edits without being rebuilt.
    void SetUp() override {
        game().options.startUpTables().categories = {"arcade"};
        auto c = std::make_shared<Catalogue>();
        c->contentMaster["arcade"] = {"arcade_appletree", "arcade_key", "arcade_bread",
                                      "arcade_nophoto"};
        c->contentNames["en"] = {
            {"arcade_appletree", {"cherry tree", "abcdefghijklmnopqrst"}},
            {"arcade_key", {"abcdefg hijklmno", "abcdefghijklmnopqrst"}},
            {"arcade_bread", {"a", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}},
        };
        // Only four of the eight possible credits are complete: both of arcade_appletree, the
        // first of arcade_key and the second of arcade_bread. The empty site is there to show that
        // a name alone does not count.
        c->contentCredits = {
            {"arcade_appletree", {{"Ann ", "Site A"}, {"Bob ", "Site B"}}},
            {"arcade_key", {{"Cy ", "Site C"}}},
            {"arcade_bread", {{"Di ", ""}, {"Ed ", "Site E"}}},
        };
        game().catalogue = c;
        tools = std::make_unique<ContentTools>(game(), orderedSource());
    }
    Game& game() { return g.game(); }
    Catalogue& catalogue() { return *game().catalogue; }
    // Reads the file afresh on each call. The marker text keeps a tool that wrote nothing from
    // looking like one that wrote an empty report.
    std::string debugFile() { return readWholeFile(debugFilePath(game())).value_or("<no file>"); }

    // Declared before tools, which is built on this game: members are destroyed in reverse order,
    // so the tools go first.
    test::HeadlessGame g;
    std::unique_ptr<ContentTools> tools;
};

TEST_F(ContentToolsTest, CheckContentReportsLongEmptyMissingAndShortPools) {
    tools->checkContent("en");
    // The word count is 5 for 4 keys because the 15-letter answer counts twice and the other three
    // once. The letter count is 2, as arcade_bread and arcade_nophoto fail. Problems are the
    // listed entries: arcade_key once, arcade_nophoto twice and two short pools, 5 in all. The
    // blank line right after the long answer belongs to the missing record, which prints its empty
    // word there.
    EXPECT_EQ(debugFile(), report({
                               kHyphens,
                               "Debug report: en",
                               kUnderscores,
                               "",
                               "CATEGORY: arcade",
                               "",
                               "abcdefg hijklmno",
                               "",
                               "******* PROBLEM FOUND *******",
                               "",
                               "Missing words:",
                               "arcade_key",
                               "arcade_nophoto",
                               "arcade_nophoto",
                               "",
                               "Words with not enough letters:",
                               "arcade_bread",
                               "arcade_nophoto",
                               "",
                               "Content: 5/4 (Letter combos: 2/4)",
                               "Problems found: 5",
                               kUnderscores,
                               "",
                               kHyphens,
                           }));
}

TEST_F(ContentToolsTest, CheckContentCases) {
    // Each case swaps the key list and can overwrite single records. The default for records lets
    // a row leave it out.
    struct Case {
        std::string name;
        std::vector<std::string> keys;
        std::vector<std::string> expectedBody;  // the lines between the heading and the rule
        std::map<std::string, PuzzleRecord> records = {};  // replace the fixture's records
    };
    // Each problem is taken alone here, which shows what it adds. A missing record adds 3
    // problems, two as a word and one as a pool, yet the word count stays equal to the number of
    // keys and its section is not printed. A 15-letter answer adds 1 problem and lifts the count
    // to 2/1, which does bring up the section.
    const std::vector<Case> cases = {
        {"all good",
         {"arcade_appletree"},
         {"Content: 1/1 (Letter combos: 1/1)", "Problems found: 0"}},
        // Fourteen letters fill the keyboard, so a short pool is enough.
        {"a 14-letter answer passes",
         {"arcade_appletree", "arcade_bread"},
         {"Content: 2/2 (Letter combos: 2/2)", "Problems found: 0"},
         {{"arcade_bread", {"abcdefghijklmn", "abcdefghijkl"}}}},
        // A missing record alone is counted once as a word, so no "Missing words:" section.
        {"a missing record alone",
         {"arcade_appletree", "arcade_nophoto"},
         {"", "******* PROBLEM FOUND *******", "", "Words with not enough letters:",
          "arcade_nophoto", "", "Content: 2/2 (Letter combos: 1/2)", "Problems found: 3"}},
        {"a 15-letter answer",
         {"arcade_key"},
         {"abcdefg hijklmno", "******* PROBLEM FOUND *******", "", "Missing words:", "arcade_key",
          "", "Content: 2/1 (Letter combos: 1/1)", "Problems found: 1"}},
        {"an empty category", {}, {"Content: 0/0 (Letter combos: 0/0)", "Problems found: 0"}},
    };
    // A copy, not a reference, because the loop overwrites the records and has to restore them
    // before each case.
    const auto fixtureRecords = catalogue().contentNames["en"];
    for (const Case& c : cases) {
        // Without this, the new report would be appended to the one of the case before and the
        // whole-file comparison would fail.
        std::filesystem::remove(debugFilePath(game()));
        catalogue().contentMaster["arcade"] = c.keys;
        catalogue().contentNames["en"] = fixtureRecords;
        for (const auto& [key, record] : c.records) catalogue().contentNames["en"][key] = record;
        tools->checkContent("en");
        std::vector<std::string> expected = {kHyphens, "Debug report: en", kUnderscores,
                                             "",       "CATEGORY: arcade", ""};
        expected.insert(expected.end(), c.expectedBody.begin(), c.expectedBody.end());
        expected.insert(expected.end(), {kUnderscores, "", kHyphens});
        EXPECT_EQ(debugFile(), report(expected)) << c.name;
    }
}

// The rule in numbers: the letters of the answer and the pool together must reach 14. An answer of
// one letter needs 13 more. "cherry tree" has 10 letters, so 4 are enough and 3 are not. "feu
// d'artifice" has 12, so 2 are enough and 1 is not. A 14-letter answer needs no pool at all, and
// an empty answer needs all 14.
TEST_F(ContentToolsTest, CheckContentWantsAPoolThatFillsTheKeyboard) {
    struct Case {
        std::string word, letters;
        bool listed;
    };
    // Doubles the bytes without adding letters, so a check that counted bytes would accept seven
    // of these as 14.
    const std::string e = "\u00e9";  // two bytes, one letter
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen += e;
    const std::vector<Case> cases = {
        {"a", e + e + e + e + e + e + e, true},  // 14 bytes but 7 letters, 13 needed
        {"a", thirteen, false},
        {"a", "abcdefghijkl", true},
        {"cherry tree", "abcd", false},  // 10 letters and a space, 4 needed
        {"cherry tree", "abc", true},
        {"feu d'artifice", "ab", false},  // the space and the apostrophe are filled tiles
        {"feu d'artifice", "a", true},
        {"abcdefghijklmn", "", false},
        {"", thirteen + e, false},
        {"", thirteen, true},
    };
    catalogue().contentMaster["arcade"] = {"arcade_appletree"};
    for (const Case& c : cases) {
        std::filesystem::remove(debugFilePath(game()));
        catalogue().contentNames["en"]["arcade_appletree"] = {c.word, c.letters};
        tools->checkContent("en");
        // The key must directly follow the heading and fill its line. With a single key in the
        // category, this is true exactly when its pool is listed.
        const bool listed =
            debugFile().find("Words with not enough letters:\narcade_appletree\n") !=
            std::string::npos;
        EXPECT_EQ(listed, c.listed) << "\"" << c.word << "\" with \"" << c.letters << "\"";
    }
}

TEST_F(ContentToolsTest, CheckContentWithoutALanguageReportsEnglishAndAnEmptyWordTwice) {
    // Only this key is left, so the 2/1 below comes from its word alone.
    catalogue().contentMaster["arcade"] = {"arcade_appletree"};
    catalogue().contentNames["en"]["arcade_appletree"].word = " ";
    // No argument: the default language has to be English, as the title shows.
    tools->checkContent();
    const std::vector<std::string> lines = splitLines(debugFile());
    // Guards the index below. The report starts with a line break, so piece 0 is empty, piece 1 is
    // the hyphen rule and piece 2 the title.
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Debug report: en");
    // A word of spaces only is present but empty: counted twice and listed.
    EXPECT_NE(debugFile().find("Missing words:\narcade_appletree\n"), std::string::npos);
    EXPECT_NE(debugFile().find("Content: 2/1 (Letter combos: 1/1)"), std::string::npos);
}

TEST_F(ContentToolsTest, CheckImagesListsPhotosThatCannotBeLoaded) {
    // Four keys with two photos each make 8. Three of the keys have theirs in the shipped assets,
    // which leaves both of arcade_nophoto missing.
    tools->checkImages();
    EXPECT_EQ(debugFile(), report({kHyphens, "Image report: ", kUnderscores, "", "Category: arcade",
                                   "6/8 files found!", "Missing:",
                                   "arcade_nophoto_1, arcade_nophoto_2, ", "", kHyphens}));

    // With every photo there, nothing is listed as missing.
    std::filesystem::remove(debugFilePath(game()));
    // With one complete key left, the "Missing:" heading must vanish too, not just its list.
    catalogue().contentMaster["arcade"] = {"arcade_appletree"};
    tools->checkImages();
    EXPECT_EQ(debugFile(), report({kHyphens, "Image report: ", kUnderscores, "", "Category: arcade",
                                   "2/2 files found!", "", kHyphens}));
}

// The first bytes of a baseline or progressive JPEG of the given size, with an APP0 and a
// Huffman table segment before the frame header, as encoders write them.
std::string jpegHeader(int w, int h, bool progressive = false) {
    std::string b = "\xFF\xD8";
    // The length is spelled out because the text holds zero bytes, and building a string from a
    // plain literal would stop at the first of them.
    b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    b += std::string("\xFF\xC4\x00\x06\x00\x01\x02\x03", 8);
    b += std::string("\xFF") + (progressive ? "\xC2" : "\xC0") + std::string("\x00\x11\x08", 3);
    // Height comes before width, each as two bytes with the high one first. A width of 640 is
    // 0x0280 and becomes 02 80.
    b += {static_cast<char>(h >> 8), static_cast<char>(h & 0xFF), static_cast<char>(w >> 8),
          static_cast<char>(w & 0xFF)};
    return b + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
}

std::string pngHeader(int w, int h) {
    // Again an explicit length, 16, because of the zero bytes in the middle.
    std::string b("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    // Here width comes first, and each value takes four bytes with the highest first: 480 becomes
    // 00 00 01 E0.
    for (int v : {w, h})
        for (int shift : {24, 16, 8, 0}) b += static_cast<char>((v >> shift) & 0xFF);
    return b + std::string("\x08\x02\x00\x00\x00", 5);
}

TEST(PictureSize, ReadsJpegAndPngHeadersAndRefusesOtherBytes) {
    struct Case {
        std::string name, bytes;
        std::optional<std::pair<int, int>> size;
    };
    // The cuts below depend on the layout jpegHeader builds. Taking 14 bytes off the end removes
    // the 10 after the size and the 4 of the size itself. The first 20 bytes are the 2-byte start
    // and the 18-byte APP0 segment. For the PNG, 20 bytes reach the end of the width but not the
    // height.
    const std::string jpeg = jpegHeader(640, 480);
    const std::vector<Case> cases = {
        {"baseline JPEG", jpeg, std::pair(640, 480)},
        {"progressive JPEG", jpegHeader(480, 482, true), std::pair(480, 482)},
        {"fill bytes between segments", "\xFF\xD8\xFF" + jpeg.substr(2), std::pair(640, 480)},
        {"PNG", pngHeader(1024, 240), std::pair(1024, 240)},
        {"JPEG cut inside its frame header", jpeg.substr(0, jpeg.size() - 14), std::nullopt},
        {"JPEG cut before its frame", jpeg.substr(0, 20), std::nullopt},
        {"scan before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt},
        {"a segment shorter than its length field", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6),
         std::nullopt},
        {"PNG without its header chunk", pngHeader(480, 480).substr(0, 20), std::nullopt},
        {"text", "not a picture at all", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureSize(c.bytes), c.size) << c.name;
}

TEST_F(ContentToolsTest, PictureChecksReportTheSameGlyphTwiceAndSoftPictures) {
    // An asset folder of its own: one good puzzle, one with a glyph twice and pictures too small
    // or unreadable, one with a single source, and one without anything.
    test::TempDir assets;
    // From here on the tools see only this folder, so the photos shipped for the first three keys
    // no longer count.
    game().paths.assets = assets.path();
    std::filesystem::create_directories(assets.path() / "content" / "arcade");
    std::filesystem::create_directories(assets.path() / "content" / "en");
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before a tool reads them. Binary mode keeps line breaks inside picture headers unchanged.
    const auto put = [&](const std::string& path, const std::string& bytes) {
        std::ofstream(assets.path() / path, std::ios::binary) << bytes;
    };
    // A context that repeats the other picture's glyph is no double, so arcade_appletree passes.
    // arcade_key is a double although its sources differ. arcade_bread lacks one glyph and
    // arcade_nophoto has no entry, which makes the 2 puzzles without a glyph.
    put("content/pictures.json", R"({"pictures": {
        "arcade_appletree": [{"glyph": "red-apple"}, {"glyph": "deciduous-tree", "context": "red-apple"}],
        "arcade_key": [{"glyph": "key", "source": "one set"}, {"glyph": "key", "source": "another"}],
        "arcade_bread": [{"glyph": "bread"}, {"source": "no glyph"}]}})");
    put("content/arcade/arcade_appletree_1.jpg", jpegHeader(480, 480));
    // PNG bytes under a .jpg name, one row short of the limit. The report still gives 480 x 479,
    // so the size comes from the bytes and not from the extension.
    put("content/arcade/arcade_appletree_2.jpg", pngHeader(480, 479));
    put("content/arcade/arcade_key_1.jpg", jpegHeader(240, 240));
    put("content/arcade/arcade_key_2.jpg", "garbage");
    put("content/arcade/arcade_bread_1.jpg", jpegHeader(960, 960, true));
    put("content/arcade/arcade_bread_2.jpg", jpegHeader(480, 480));
    // Only the first of the two fallback pictures is written, hence 1/2 in the size report with
    // airfield_2 listed.
    put("content/en/airfield_1.jpg", jpegHeader(480, 480));

    tools->checkPictureSources();
    EXPECT_EQ(debugFile(), report({kHyphens, "Picture sources: ", kUnderscores, "",
                                   "Category: arcade", "Same glyph in both pictures: 1",
                                   "arcade_key (key)", "Pictures without a glyph: 2",
                                   "arcade_bread, arcade_nophoto, ", "", kHyphens}));

    std::filesystem::remove(debugFilePath(game()));
    // Three pictures reach 480 x 480: arcade_appletree_1 and both of arcade_bread. An unreadable
    // picture and an absent one are listed alike, as "(no size)".
    tools->checkPictureSizes();
    EXPECT_EQ(debugFile(),
              report({kHyphens, "Picture sizes: ", kUnderscores, "", "Category: arcade",
                      "3/8 pictures at least 480 x 480", "Too small:",
                      "arcade_appletree_2 (480 x 479), arcade_key_1 (240 x 240), arcade_key_2 "
                      "(no size), arcade_nophoto_1 (no size), arcade_nophoto_2 (no size), ",
                      "", "Fallback pictures", "1/2 pictures at least 480 x 480",
                      "Too small:", "airfield_2 (no size), ", "", kHyphens}));

    // Without a readable source file no puzzle has a known glyph.
    std::filesystem::remove(debugFilePath(game()));
    // Cut off in the middle of the JSON. The tool must go on as if no glyph were known, which
    // counts all four keys, arcade_appletree included.
    put("content/pictures.json", "{\"pictures\": [");
    tools->checkPictureSources();
    EXPECT_NE(debugFile().find("Pictures without a glyph: 4\n"), std::string::npos) << debugFile();
}

TEST_F(ContentToolsTest, CheckCreditsExaminesBothEntriesOfEveryPuzzle) {
    // A puzzle with one credit is charged for the second, so arcade_key_2 is listed. An empty site
    // makes arcade_bread_1 missing although it has a name.
    tools->checkCredits();
    EXPECT_EQ(
        debugFile(),
        report({kHyphens, "Credits: ", kUnderscores, "", "Category: arcade", "4/8 files found!",
                "Missing:", "arcade_key_2, arcade_bread_1, arcade_nophoto_1, arcade_nophoto_2, ",
                "", kHyphens}));
}

TEST_F(ContentToolsTest, CheckForDoublesReportsTheSecondOccurrenceInAnyCategory) {
    // The second category is needed to show that keys already seen are remembered from one
    // category to the next.
    game().options.startUpTables().categories = {"arcade", "easy"};
    catalogue().contentMaster["arcade"] = {"arcade_appletree", "arcade_key", "arcade_appletree"};
    // arcade_key was seen in the category before. easy_sun stands here three times and is reported
    // twice, once for each repeat.
    catalogue().contentMaster["easy"] = {"easy_sun", "arcade_key", "easy_sun", "easy_sun"};
    tools->checkForDoubles();
    EXPECT_EQ(debugFile(), report({kHyphens, "Doubles: ", kUnderscores, "", "Category: arcade",
                                   "DOUBLE FOUND: arcade_appletree", "", "Category: easy",
                                   "DOUBLE FOUND: arcade_key", "DOUBLE FOUND: easy_sun",
                                   "DOUBLE FOUND: easy_sun", "", kHyphens}));
}

TEST_F(ContentToolsTest, TestTextKeysListsEnglishKeysEachLanguageLacks) {
    // The comparison runs one way, from English to the others: the key "extra", found only in
    // German, is no problem.
    game().lang->languages = {
        {"en", {{"a_key", "A"}, {"b_key", "B"}, {"c_key", "C"}}},
        {"de", {{"a_key", "A"}, {"b_key", "B"}, {"c_key", "C"}, {"extra", "E"}}},
        {"nl", {{"b_key", "B"}}},
    };
    tools->testTextKeys();
    // Each language ends with its list of lacking keys and then a blank line. When nothing is
    // lacking the list line is still written, only empty, which is why two empty strings follow
    // "Problems: 0".
    std::vector<std::string> expected = {kHyphens,
                                         "TEXTKEYS: ",
                                         kUnderscores,
                                         "",
                                         "en: ",
                                         "Problems: 0",
                                         "",
                                         "",
                                         "de: ",
                                         "Problems: 0",
                                         "",
                                         "",
                                         "nl: ",
                                         "Problems: 2",
                                         "a_key, c_key, ",
                                         ""};
    // Languages without a table lack every key.
    for (const char* code : {"fr", "no", "da", "sv"})
        expected.insert(expected.end(),
                        {std::string(code) + ": ", "Problems: 3", "a_key, b_key, c_key, ", ""});
    // Only the hyphen rule closes this report; no underscore rule comes before it.
    expected.push_back(kHyphens);
    EXPECT_EQ(debugFile(), report(expected));
}

TEST_F(ContentToolsTest, GenerateContentFileWritesASkeletonOfEveryKey) {
    catalogue().contentMaster["arcade"] = {"arcade_appletree", "arcade_key"};
    // The key itself is written as the word, to be replaced by hand, while the letters are a real
    // pool for the language. The file has no title or rules, so it holds nothing but catalogue
    // text.
    tools->generateContentFile("en");
    EXPECT_EQ(debugFile(), report({
                               "contentNames[\"en\"] = {",
                               "",
                               "\t-- ARCADE",
                               "\tarcade_appletree = {",
                               "\t\tword = \"arcade_appletree\",",
                               "\t\tletters = \"aaaaaaaaaaabbbbbcccc\",",
                               "\t},",
                               "",
                               "\tarcade_key = {",
                               "\t\tword = \"arcade_key\",",
                               "\t\tletters = \"aaaaaaaaaaabbbbbcccc\",",
                               "\t},",
                               "",
                               "}",
                           }));
}

TEST_F(ContentToolsTest, GenerateContentFileLang222PairsKeysWithWords) {
    // Four keys but three words: arcade_b is skipped for its empty word and arcade_d because no
    // word is left for it. Keys and words pair by position, so the gap does not shift "crème
    // brûlée" away from arcade_c.
    tools->generateContentFileLang222("fr", {"arcade_a", "arcade_b", "arcade_c", "arcade_d"},
                                      {"pomme", "", "crème brûlée"});
    EXPECT_EQ(debugFile(), report({
                               "contentNames[\"fr\"] = {",
                               "",
                               "\t[\"arcade_a\"] = {",
                               "\t\tword = \"pomme\",",
                               "\t\tletters = \"aaaaaaabcccdddeeeeee\",",
                               "\t},",
                               "",
                               "\t[\"arcade_c\"] = {",
                               "\t\tword = \"crème brûlée\",",
                               "\t\tletters = \"aaaaaaabcccdddeeeeee\",",
                               "\t},",
                               "",
                               "}",
                           }));
}

// The quoted texts of a generated file in order, read the way the catalogue's text form reads
// string literals: a backslash starts \a \b \f \n \r \t \v \\ \" \' or up to three decimal
// digits; a raw line break or control character inside quotes, an unknown escape or a missing
// closing quote makes the file unreadable (nullopt).
std::optional<std::vector<std::string>> readQuotedTexts(const std::string& file) {
    // The outer loop skips everything outside quotes and the inner one gathers a single text. They
    // share one index, so each step has to leave it on the last character it used.
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < file.size(); ++at) {
        const char quote = file[at];
        if (quote != '"' && quote != '\'') continue;
        std::string text;
        for (++at;; ++at) {
            // The file ended inside a text. The same test follows a backslash, where one more
            // character is required.
            if (at >= file.size()) return std::nullopt;
            const char c = file[at];
            // Only the quote that opened the text closes it, so an apostrophe inside double quotes
            // is ordinary text.
            if (c == quote) break;
            // Without the cast, the bytes of UTF-8 letters could be negative where char is signed
            // and would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++at >= file.size()) return std::nullopt;
            const char e = file[at];
            // The two strings run in parallel: the character at position k of the first is the
            // escape letter for the one at position k of the second.
            const std::string simple = "abfnrtv\\\"'";
            const std::string meant = "\a\b\f\n\r\t\v\\\"'";
            if (const auto k = simple.find(e); k != std::string::npos) {
                text += meant[k];
            } else if (e >= '0' && e <= '9') {
                int value = 0, digits = 0;
                // Stops after three digits even if more follow, so "\0659" is the byte 65, an "A",
                // and then a plain 9.
                while (digits < 3 && at < file.size() && file[at] >= '0' && file[at] <= '9')
                    value = value * 10 + (file[at++] - '0'), ++digits;
                // The index already stands behind the last digit and the loop is about to advance
                // it again. Without the step back the next character, possibly the closing quote,
                // would be lost.
                --at;
                // Three digits can say up to 999, but the value has to fit in one byte.
                if (value > 255) return std::nullopt;
                text += static_cast<char>(value);
            } else {
                return std::nullopt;
            }
        }
        texts.push_back(text);
    }
    return texts;
}

TEST_F(ContentToolsTest, GeneratedFilesReadBackToTheStringsTheyWereGiven) {
    // Quotes, backslashes and control characters (one followed by a digit, which must not be
    // read into its escape) next to plain UTF-8.
    const std::vector<std::string> awkward = {"say \"hi\" \\o",
                                              "l'eau",
                                              "tab\there",
                                              "two\nlines\r",
                                              "bell\a"
                                              "7",
                                              "\x1F\x7F",
                                              "cr\u00e8me br\u00fbl\u00e9e",
                                              "\\",
                                              "'\"'"};
    // The file opens with contentNames["en"], so its first quoted text is the language code.
    std::vector<std::string> keys, expected = {"en"};
    for (std::size_t i = 0; i < awkward.size(); ++i) {
        keys.push_back("arcade_k" + std::to_string(i));
        // Each entry brings three quoted texts in this order: key, word and pool.
        expected.insert(expected.end(), {keys.back(), awkward[i], "aaaaaaaaaaabbbbbcccc"});
    }
    // Besides five lines for each entry, splitting the file gives five pieces: the empty one
    // before the first line break, the heading, a blank line, the closing brace and the empty one
    // at the end. A raw line break written into a word would raise the total.
    tools->generateContentFileLang222("en", keys, awkward);
    EXPECT_EQ(readQuotedTexts(debugFile()), expected) << debugFile();
    // One entry keeps its five lines whatever its word holds.
    EXPECT_EQ(splitLines(debugFile()).size(), 5 + 5 * awkward.size());
    // Pins the escaped form itself, which reading the file back cannot do, since several spellings
    // read back to the same text.
    EXPECT_NE(debugFile().find("\t\tword = \"say \\\"hi\\\" \\\\o\",\n"), std::string::npos);

    std::filesystem::remove(debugFilePath(game()));
    catalogue().contentMaster["arcade"] = {"arcade_appletree", "arcade_key"};
    // The site ending in a backslash is the hard one: written as it is, the backslash would escape
    // the closing quote and run the text into what follows.
    catalogue().contentCredits = {
        {"arcade_appletree", {{"Conan O'Brien ", "C:\\photos\\"}, {"tab\tname", "a \"site\""}}},
        {"arcade_key", {{awkward[4], awkward[5]}}},
    };
    tools->generateCreditsFile();
    // Keys are written bare in this file, so only names and sites come back, in entry order.
    EXPECT_EQ(readQuotedTexts(debugFile()),
              (std::vector<std::string>{"Conan O'Brien ", "C:\\photos\\", "tab\tname", "a \"site\"",
                                        awkward[4], awkward[5]}))
        << debugFile();
    // Credits are written in single quotes, so here the apostrophe needs the backslash.
    EXPECT_NE(debugFile().find("[1] = { name = 'Conan O\\'Brien ', site = 'C:\\\\photos\\\\' },"),
              std::string::npos)
        << debugFile();
}

TEST(QuotedTextReader, RefusesWhatTheCatalogueCannotRead) {
    // One text for each way to fail: no closing quote, a raw line break, an unknown escape and a
    // number too large for a byte.
    for (const std::string bad : {"\"open", "\"raw\nbreak\"", "\"\\q\"", "\"\\999\""})
        EXPECT_EQ(readQuotedTexts(bad), std::nullopt) << bad;
    // Three digits are used and the 9 stays, and both kinds of quote are read from one line.
    EXPECT_EQ(readQuotedTexts("x = \"a\\0659\", y = 'b'"), (std::vector<std::string>{"aA9", "b"}));
}

TEST_F(ContentToolsTest, GeneratorsWriteNothingForALanguageWithoutWeights) {
    // Neither generator may write even its heading, so the file must not come into being.
    tools->generateContentFile("xx");
    tools->generateContentFileLang222("xx", {"arcade_a"}, {"a"});
    EXPECT_FALSE(std::filesystem::exists(debugFilePath(game())));
    // A table without a shipped catalogue still has pools.
    tools->generateContentFileLang222("pt", {"arcade_a"}, {"maçã"});
    EXPECT_NE(debugFile().find("\t\tword = \"maçã\","), std::string::npos);
}

TEST_F(ContentToolsTest, GenerateCreditsFileWritesOneEntryPerPuzzle) {
    // A puzzle gets a line whatever its credits hold: an empty site is written as '' and a key
    // without credits gets empty braces.
    tools->generateCreditsFile();
    EXPECT_EQ(debugFile(),
              report({
                  kHyphens,
                  "CREDITS FILE: ",
                  kUnderscores,
                  "",
                  "arcade_appletree = { [1] = { name = 'Ann ', site = 'Site A' },   [2] = { name "
                  "= 'Bob ', site = 'Site B' },},",
                  "arcade_key = { [1] = { name = 'Cy ', site = 'Site C' },},",
                  "arcade_bread = { [1] = { name = 'Di ', site = '' },   [2] = { name = 'Ed ', "
                  "site = 'Site E' },},",
                  "arcade_nophoto = { },",
                  kHyphens,
              }));
}

TEST(CreditEntryLine, ConvertsUpToFourPairsAndToleratesShortLines) {
    struct Case {
        std::string line, expected;
    };
    // The line is a key followed by name and site in turn, split at tabs. A name without its site
    // is dropped, as is the fifth pair. A line with no pair still gives an entry with empty
    // braces.
    const std::vector<Case> cases = {
        {"k\tA\ta", "k = { [1] = { name = 'A', site = 'a' },},"},
        {"k\tA\ta\tB", "k = { [1] = { name = 'A', site = 'a' },},"},
        {"k\tA\ta\tB\tb\tC\tc\tD\td\tE\te",
         "k = { [1] = { name = 'A', site = 'a' },   [2] = { name = 'B', site = 'b' },   [3] = { "
         "name = 'C', site = 'c' },   [4] = { name = 'D', site = 'd' },},"},
        {"k", "k = { },"},
        {"", " = { },"},
    };
    for (const Case& c : cases) EXPECT_EQ(creditEntryLine(c.line), c.expected) << c.line;
}

TEST_F(ContentToolsTest, ReleaseCheckRunsItsChecksInOrderWithoutTheDoubles) {
    // Runs on the small catalogue with all its problems, so it also shows that findings in one
    // check do not stop those after it.
    tools->releaseCheck();
    std::vector<std::string> titles;
    const std::vector<std::string> lines = splitLines(debugFile());
    // A title is a line between a hyphen rule above and an underscore rule below. Starting at 1
    // and testing i + 1 keeps both neighbours inside the list.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i - 1] == kHyphens && i + 1 < lines.size() && lines[i + 1] == kUnderscores)
            titles.push_back(lines[i]);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Image report: ", "Picture sources: ", "Picture sizes: ",
                                        "Picture pairs: ", "Debug report: en", "Debug report: de",
                                        "Debug report: da", "Debug report: nl", "Debug report: fr",
                                        "Debug report: no", "Debug report: sv",
                                        "Rival words: ", "TEXTKEYS: ", "Credits: "}));
}

TEST_F(ContentToolsTest, PrintToFileAppendsWithALineBreak) {
    // The second call must add to the file and not replace it, and the non-English letters must
    // arrive byte for byte.
    EXPECT_TRUE(printToFile(game(), "first"));
    EXPECT_TRUE(printToFile(game(), "zweite Zeile æøå"));
    EXPECT_EQ(debugFile(), "first\nzweite Zeile æøå\n");

    // A documents directory that cannot take the file is reported, not fatal.
    game().paths.documents = game().paths.documents / "missing" / "deeper";
    // The parent folders do not exist, and printToFile must return false instead of creating them
    // or throwing.
    EXPECT_FALSE(printToFile(game(), "lost"));
}

TEST_F(ContentToolsTest, PoolsComeFromTheLanguagesBag) {
    // Built without orderedSource, so the pool is really shuffled and only its length and its
    // range of letters can be checked.
    ContentTools fresh(game());
    const std::string pool = fresh.getRandomLetters();
    EXPECT_EQ(utf8Length(pool), 20u);
    // Going byte by byte is enough because this English pool is plain ASCII. A byte of an accented
    // letter would fail the range test.
    for (char c : pool) {
        EXPECT_TRUE(c >= 'a' && c <= 'y') << pool;
        EXPECT_TRUE(c != 'q' && c != 'x') << pool;
    }
    // A language without weights gives an empty pool, the case in which the generators write
    // nothing.
    EXPECT_EQ(fresh.getRandomLetters(20, "xx"), "");
    EXPECT_EQ(utf8Length(fresh.getRandomLetters(5, "da")), 5u);
}

TEST(ContentToolsLoading, LoadingTheToolsStartsAFreshReportFile) {
    struct Case {
        bool releaseBuild;
        bool kept;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        test::TempDir documents;
        // Written before the game exists, because the old report is removed while HeadlessGame is
        // being built.
        std::ofstream(documents.path() / "DEBUG.txt") << "old report\n";
        // A release build must leave the file alone; the other flavour deletes it and does not
        // create a new one until something is printed.
        test::HeadlessGame g({.releaseBuild = c.releaseBuild}, &documents.path());
        EXPECT_EQ(std::filesystem::exists(documents.path() / "DEBUG.txt"), c.kept)
            << (c.releaseBuild ? "release" : "test") << " flavour";
    }
    // Nothing to delete is no error.
    test::HeadlessGame g;
    loadContentTools(g.game());
    EXPECT_FALSE(std::filesystem::exists(debugFilePath(g.game())));
}

// The release check is the slowest tool (it compares every puzzle's pictures by their pixels),
// so it runs once, by name as --tool runs it, and this test checks both the report and what the
// runner answers for it.
TEST(ContentToolsShipped, TheShippedCatalogueAndTextsPassTheReleaseCheck) {
    test::HeadlessGame g;
    // Catches the printed output so that it can be searched for the report's path. The error
    // stream is caught as well and thrown away.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runContentTool(g.game(), {"releaseCheck"});
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(debugFilePath(g.game()).string() + "\n"), std::string::npos) << out;
    const std::string text = readWholeFile(debugFilePath(g.game())).value_or("");
    for (const char* code : {"en", "de", "da", "nl", "fr", "no", "sv"})
        EXPECT_NE(text.find(std::string("Debug report: ") + code + "\n"), std::string::npos)
            << code;
    // These two searches cover the whole release report at once. "Missing" matches the heading of
    // the photo and credit checks as well as "Missing words:".
    EXPECT_EQ(text.find("PROBLEM FOUND"), std::string::npos);
    EXPECT_EQ(text.find("Missing"), std::string::npos);
    const std::vector<std::string> lines = splitLines(text);
    int perfectLanguages = 0, textLanguages = 0, fullCounts = 0;
    for (const std::string& line : lines) {
        // Each comparison adds 1 or 0, so these count whole lines that match exactly. With two
        // pictures to a puzzle, 199 puzzles make the 398 files.
        perfectLanguages += line == "Content: 199/199 (Letter combos: 199/199)";
        textLanguages += line == "Problems: 0";
        fullCounts += line == "398/398 files found!";
    }
    // One for each of the seven languages. A language that was skipped would lower the count,
    // which a search for faults alone would miss.
    EXPECT_EQ(perfectLanguages, 7);
    EXPECT_EQ(textLanguages, 7);
    EXPECT_EQ(fullCounts, 2);  // photos and credits
    // Two different subjects in every puzzle, every picture sharp when zoomed.
    EXPECT_NE(text.find("Same glyph in both pictures: 0\nPictures without a glyph: 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("398/398 pictures at least 480 x 480\n"), std::string::npos);
    EXPECT_NE(text.find("Fallback pictures\n2/2 pictures at least 480 x 480\n"), std::string::npos);
    EXPECT_EQ(text.find("Too small"), std::string::npos);

    // What the two pictures show: two different drawings, no rival word, and every picture
    // naming its answer or kept in the review file with its reason.
    const std::vector<std::string> none = {
        "Glyphs in both pictures",
        "Picture 2 shows picture 1's subject in another pose",
        "Subjects of pictures in two puzzles",
        "Drawings of picture 1 found in picture 2 (score 0.45 or more)",
        "Pairs that cannot be compared",
        "Rival words",
        "Pictures whose words name the answer in fewer than 4 languages",
        "Glyphs without CLDR words",
    };
    // Picks out lines of the form "title: number" whose title is in the list. Requiring digits
    // only keeps std::stoi away from text and from counts such as 398/398. A line without a colon
    // gives an empty count and is passed over.
    std::map<std::string, int> found;
    for (const std::string& line : lines) {
        const std::size_t colon = line.rfind(": ");
        const std::string count = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos &&
            std::find(none.begin(), none.end(), line.substr(0, colon)) != none.end())
            found[line.substr(0, colon)] = std::stoi(count);
    }
    for (const std::string& title : none) {
        // Has to come first: operator[] would create an absent title with the value 0, and a check
        // that never ran would pass as one without findings.
        ASSERT_TRUE(found.count(title)) << title;
        EXPECT_EQ(found[title], 0) << title;
    }
    EXPECT_EQ(status, 0);

    // The release check leaves out the search for doubles, so it is run here on its own, in a
    // fresh file.
    std::filesystem::remove(debugFilePath(g.game()));
    ContentTools(g.game()).checkForDoubles();
    EXPECT_EQ(readWholeFile(debugFilePath(g.game())).value_or("").find("DOUBLE"),
              std::string::npos);
}

TEST(ContentToolRunner, RunsByNameAndRefusesUnknownToolsAndBadArguments) {
    // A row with status 2 leaves inReport empty, since a refused call is not expected to have a
    // report.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inReport;  // a line the report must hold when the tool ran
    };
    // The refusals cover an empty command, an unknown tool, a surplus argument, a missing
    // language, a language without weights, a key without its word, and a letter count that is no
    // number or is below 1. For printToFile the arguments are joined with a space. The row for
    // getRandomLetters names no line, because its pool is random.
    const std::vector<Case> cases = {
        {{"checkContent", "de"}, 0, "Debug report: de"},
        {{"checkContent"}, 0, "Debug report: en"},
        {{"checkImages"}, 0, "Image report: "},
        {{"checkPictureSources"}, 0, "Picture sources: "},
        {{"checkPictureSizes"}, 0, "Picture sizes: "},
        {{"checkCredits"}, 0, "Credits: "},
        {{"checkForDoubles"}, 0, "Doubles: "},
        {{"testTextKeys"}, 0, "TEXTKEYS: "},
        // releaseCheck by name: TheShippedCatalogueAndTextsPassTheReleaseCheck, which runs it once.
        {{"generateContentFile", "fr"}, 0, "contentNames[\"fr\"] = {"},
        {{"generateContentFileLang222", "da"}, 0, "\t[\"arcade_appletree\"] = {"},
        {{"generateContentFileLang222", "nl", "arcade_x", "appel taart"},
         0,
         "\t\tword = \"appel taart\","},
        {{"generateCreditsFile"}, 0, "CREDITS FILE: "},
        {{"printToFile", "hello", "there"}, 0, "hello there"},
        {{"getRandomLetters", "5", "sv"}, 0, ""},
        {{}, 2, ""},
        {{"nosuchtool"}, 2, ""},
        {{"checkContent", "xx"}, 2, ""},
        {{"checkContent", "en", "de"}, 2, ""},
        {{"checkImages", "extra"}, 2, ""},
        {{"checkPicturePairs", "extra"}, 2, ""},
        {{"checkRivalWords", "extra"}, 2, ""},
        {{"generateContentFile"}, 2, ""},
        {{"generateContentFile", "xx"}, 2, ""},
        {{"generateContentFileLang222", "fr", "lonely_key"}, 2, ""},
        {{"getRandomLetters", "abc"}, 2, ""},
        {{"getRandomLetters", "0"}, 2, ""},
        {{"getRandomLetters", "-3"}, 2, ""},
        {{"getRandomLetters", "20", "xx"}, 2, ""},
    };
    // One game serves all rows, so a tool must leave it fit for the next.
    test::HeadlessGame g;
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        // Otherwise a line left by an earlier row could satisfy the search for this one.
        std::filesystem::remove(debugFilePath(g.game()));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = runContentTool(g.game(), c.args);
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << name;
        // A refused call is judged by its status alone.
        if (status != 0) continue;
        // A run ends by naming the report file.
        EXPECT_NE(out.find(debugFilePath(g.game()).string() + "\n"), std::string::npos) << name;
        if (!c.inReport.empty()) {
            const std::string text = readWholeFile(debugFilePath(g.game())).value_or("");
            // The added line break ties the text to the end of a line, so "Debug report: de"
            // cannot match a longer title.
            EXPECT_NE(text.find(c.inReport + "\n"), std::string::npos) << name;
        }
    }
}

TEST(ContentToolRunner, WithoutADocumentsDirectoryTheReportGoesToStandardOutputAlone) {
    test::HeadlessGame g;
    // An empty path is the sign that there is no documents directory. Joined with a file name it
    // would point into the working directory, which the last check of this test rules out.
    g.game().paths.documents.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(runContentTool(g.game(), {"printToFile", "hello", "there"}), 0);
    EXPECT_EQ(runContentTool(g.game(), {"checkCredits"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 tests only the start of the text: the printed words must come first,
    // with nothing before them.
    EXPECT_EQ(out.rfind("hello there\n", 0), 0u) << out;
    EXPECT_NE(out.find("\nCredits: "), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("DEBUG.txt"));
}

TEST(ContentToolRunner, GetRandomLettersPrintsThePool) {
    test::HeadlessGame g;
    testing::internal::CaptureStdout();
    ASSERT_EQ(runContentTool(g.game(), {"getRandomLetters", "7", "da"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the first output line is the pool, so whatever the runner prints after it is cut off.
    // The length is counted in letters because Danish ones can take two bytes.
    const std::string pool = out.substr(0, out.find('\n'));
    EXPECT_EQ(utf8Length(pool), 7u) << out;
}

}  // namespace
}  // namespace kb
