/*
 * Pins down which words a player could spell instead of the answer, when a picture's words give
 * that answer away, and how the emoji annotations and the review notes are read. The word checks
 * run over tables of cases with plain strings. The annotation checks first parse text in memory,
 * then load a small folder written to disk, where a glyph name leads to an emoji and the emoji to
 * its words in a language. The parsers report failure through their result and an error string.
 */
#include "tools/rival_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "helpers/headless_game.h"
#include "tools/catalogue_review.h"
#include "tools/emoji_words.h"

namespace kb {
namespace {

TEST(RivalWords, SameLengthWordsTheKeyboardSpellsOtherThanTheAnswer) {
    struct Case {
        std::string answer, filler;
        std::vector<std::string> candidates, rivals;
    };
    // Each keyboard is the answer's letters plus the first ten of the filler. For "deer" that
    // gives d e e r t a b c f g h i j k, so "tree" fits, while "teet" fails for want of a second
    // t.
    const std::vector<Case> cases = {
        // DEER's keyboard: d e e r + the first ten filler letters (t among them): TREE fits.
        {"deer", "tabcfghijkxxxxxxxxxx", {"deer", "tree", "animal", "reed"}, {"tree", "reed"}},
        // The t comes after the ten filler letters the keyboard takes: no rival.
        {"deer", "abcfghijkltxxxxxxxxx", {"tree"}, {}},
        // A letter needed twice must be on the keyboard twice.
        {"deer", "tabcfghijkxxxxxxxxxx", {"teet"}, {}},
        // Length counts letters only: spaces, hyphens and apostrophes are filled tiles.
        {"ice cream",
         "abcdfghijklmnopqrstu",
         {"mice race", "ice-cream", "icecream"},
         {"mice race"}},
        // Accented letters are letters of their own, and case does not matter.
        {"bröd", "aaaaaaaaaaaaaaaaaaaa", {"Bord", "börd"}, {"börd"}},
        {"or", "aaaaaaaaaaaaaaaaaaaa", {"12", "ro", "ro"}, {"ro"}},
    };
    // Comparing whole vectors also fixes the order, which follows the candidates, and the dropping
    // of duplicates: "ro" given twice comes back once.
    for (const Case& c : cases)
        EXPECT_EQ(rivalWords(c.answer, c.filler, c.candidates), c.rivals) << c.answer;
}

TEST(RivalWords, AGlyphsWordsNameTheAnswerByWordStemOrCompoundPart) {
    struct Case {
        std::string answer;
        std::vector<std::string> words;
        bool names;
    };
    // The shortest words accepted here have four letters ("krab", "baum") and the refused "os" has
    // two; no case settles three.
    const std::vector<Case> cases = {
        {"tiger", {"tiger face", "face"}, true},
        {"krabben", {"krabbe"}, true},    // stem
        {"apfelbaum", {"baum"}, true},    // part of a compound
        {"apple tree", {"apple"}, true},  // the letters of "appletree"
        {"krabbe", {"krab"}, true},
        {"deer", {"tree", "forest"}, false},
        {"rose", {"flower"}, false},
        {"ost", {"os"}, false},  // too short to be a stem
        {"cat", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(namesAnswer(c.answer, c.words), c.names) << c.answer;
}

TEST(EmojiWordsFile, ReadsNamesAndKeywordsAndFindsGlyphsByTheirEnglishName) {
    std::map<std::string, EmojiWordList> words;
    std::map<std::string, std::string> names;
    std::string error;
    ASSERT_TRUE(EmojiWords::parseAnnotations(R"(<ldml><annotations>
		<annotation cp="🐯">Gesicht | Tier | Tiger</annotation>
		<annotation cp="🐯" type="tts">Tigergesicht</annotation>
		<annotation cp="&amp;">und | Et-Zeichen</annotation>
		<annotation cp="🥐">Croissant &amp; Hörnchen | &#x42;rot</annotation>
	</annotations></ldml>)",
                                             words, error, &names))
        << error;
    // The "tts" name leads the list although it follows the keywords in the input, and everything
    // is lowercased.
    EXPECT_EQ(words["🐯"], (EmojiWordList{"tigergesicht", "gesicht", "tier", "tiger"}));
    EXPECT_EQ(words["&"], (EmojiWordList{"und", "et-zeichen"}));
    EXPECT_EQ(words["🥐"], (EmojiWordList{"croissant & hörnchen", "brot"}));
    // Only entries with a "tts" annotation get a name, so "&" and the croissant are absent.
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"🐯", "tigergesicht"}}));

    for (const auto& [name, glyph] :
         std::map<std::string, std::string>{{"man’s shoe", "mans-shoe"},
                                            {"piñata", "pinata"},
                                            {"flag: Norway", "flag-norway"},
                                            {"jack-o-lantern", "jack-o-lantern"},
                                            {"keycap: 1", "keycap-1"}})
        EXPECT_EQ(glyphNameOf(name), glyph) << name;

    EXPECT_FALSE(EmojiWords::parseAnnotations(std::string(9 << 20, ' '), words, error));
}

// A CLDR folder with English and Danish annotations of three emoji.
void writeCldr(const std::filesystem::path& dir) {
    // An ofstream creates no folders, so without this the writes would fail silently.
    std::filesystem::create_directories(dir / "annotations");
    const auto put = [&](const std::string& file, const std::string& body) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything loads it.
        std::ofstream(dir / "annotations" / file) << "<ldml><annotations>\n"
                                                  << body << "</annotations></ldml>\n";
    };
    put("en.xml", R"(<annotation cp="🦌">animal | deer | stag</annotation>
<annotation cp="🦌" type="tts">deer</annotation>
<annotation cp="🌲">evergreen | tree</annotation>
<annotation cp="🌲" type="tts">evergreen tree</annotation>
<annotation cp="👶">baby | young</annotation>
<annotation cp="👶" type="tts">baby</annotation>
<annotation cp="🧙" type="tts">mage</annotation>
)");
    put("da.xml", R"(<annotation cp="🦌">dyr | hjort</annotation>
<annotation cp="🦌" type="tts">hjort</annotation>
<annotation cp="🌲">gran | træ</annotation>
<annotation cp="🌲" type="tts">grantræ</annotation>
)");
}

TEST(EmojiWordsFile, LoadsTheLanguagesAndRefusesAMissingLanguage) {
    test::TempDir cldr;
    writeCldr(cldr.path());
    EmojiWords words;
    std::string error;
    ASSERT_TRUE(words.load(cldr.path(), {"da"}, error)) << error;
    // The glyph name is matched through English ("evergreen tree"), though only "da" was asked
    // for; the emoji found then gives the Danish words.
    EXPECT_EQ(words.words("evergreen-tree", "da"), (EmojiWordList{"grantræ", "gran", "træ"}));
    // The name and an equal keyword are both kept, hence "baby" twice.
    EXPECT_EQ(words.words("baby-default", "en"), (EmojiWordList{"baby", "baby", "young"}));
    EXPECT_TRUE(words.words("baby-default", "da").empty());
    EXPECT_FALSE(words.emojiOf("unicorn"));
    EXPECT_EQ(words.emojiOf("person-mage-default"), "🧙");

    // One absent language fails the whole load, even though "da" is present.
    EXPECT_FALSE(words.load(cldr.path(), {"da", "sv"}, error));
    EXPECT_NE(error.find("sv.xml"), std::string::npos) << error;
}

TEST(CatalogueReviewFile, ReadsFamiliesKeptRivalsAndExceptionsEachWithAReason) {
    std::string error;
    const auto review = parseCatalogueReview(R"({
        "families": {"moon": ["full-moon", "crescent-moon"]},
        "keptRivals": {"arcade_deer": {"en": {"TREE": "the tree is the deer's forest"}}},
        "notPointing": {"arcade_winter": {"2": "a snowflake is winter in every language"}}})",
                                             error);
    ASSERT_TRUE(review) << error;
    // The file lists glyphs under a family; the parsed map is turned round, from glyph to family.
    EXPECT_EQ(review->families.at("crescent-moon"), "moon");
    EXPECT_EQ(review->keptRivals.at("arcade_deer").at("en").count("tree"), 1u);
    EXPECT_EQ(review->notPointing.at("arcade_winter").count(2), 1u);

    // Refused in turn: an empty reason, index 3 (2 is accepted above), a glyph in two families,
    // and two wrong JSON shapes.
    for (const char* bad : {
             R"({"keptRivals": {"k": {"en": {"tree": ""}}}})",
             R"({"notPointing": {"k": {"3": "why"}}})",
             R"({"families": {"a": ["x"], "b": ["x"]}})",
             R"({"families": []})",
             R"([1])",
         }) {
        // Without clearing, the previous case's message would satisfy the last check.
        error.clear();
        EXPECT_FALSE(parseCatalogueReview(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
}  // namespace kb
