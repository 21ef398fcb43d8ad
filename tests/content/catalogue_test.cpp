/*
 * Tests how the catalogue is parsed, looked up, split into levels and loaded at start-up. Small
 * catalogues built in memory or from inline JSON cover the parsing rules and level ends, while a
 * headless game supplies the shipped content for the lookups. A catalogue is filled by loadMaster
 * with the key lists and credits, then by loadLanguage with the answers, and lookup joins these by
 * position and language. The last test calls loadCatalogue on temporary asset folders with one
 * file changed or removed, and checks both the result and the reason it gives.
 */
#include "content/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/lang.h"
#include "helpers/headless_game.h"
#include "helpers/tiny_content.h"
#include "storage/log_capture.h"

namespace kb {
namespace {

// A catalogue whose "arcade" category holds `length` made-up keys.
Catalogue catalogueOfLength(int length) {
    // Keys are numbered from 1 like the play positions. A length of 0 still creates the "arcade"
    // category, with an empty list, because operator[] inserts it.
    Catalogue c;
    std::vector<std::string>& keys = c.contentMaster["arcade"];
    for (int i = 1; i <= length; ++i) keys.push_back("arcade_k" + std::to_string(i));
    return c;
}

// Uses the default step of 15. A level end counts when it falls exactly on the last puzzle, so 30
// puzzles give 15 and 30 while 29 give only 15. With 199 the last end is 195, since 210 lies past
// the end.
TEST(SetupLevels, EveryFifteenthPositionOfEachCategoryEndsALevel) {
    struct Case {
        int length;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {0, {}},        {14, {}},
        {15, {15}},     {29, {15}},
        {30, {15, 30}}, {199, {15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 195}},
    };
    for (const Case& c : cases) {
        // Fresh tables for each length, so that no result can come from an earlier case.
        OptionsTables o;
        setupLevels(o, catalogueOfLength(c.length));
        EXPECT_EQ(o.levels["arcade"], c.expected) << "length " << c.length;
    }
}

TEST(SetupLevels, CoversEveryListedCategoryAndReplacesOldEnds) {
    OptionsTables o;
    // "missing" is a listed category that the catalogue does not have; it must still get an entry,
    // with no level ends in it.
    o.categories = {"arcade", "missing"};
    o.levels["arcade"] = {1, 2, 3};
    o.levelBonusSteps = 4;
    setupLevels(o, catalogueOfLength(9));
    // Nine puzzles in steps of 4 end levels at 4 and 8, as 12 is past the end; the earlier 1, 2
    // and 3 must be gone.
    EXPECT_EQ(o.levels["arcade"], (std::vector<int>{4, 8}));
    // The count has to be checked before the next line, because operator[] would itself create the
    // missing entry.
    EXPECT_TRUE(o.levels.count("missing"));
    EXPECT_TRUE(o.levels["missing"].empty());

    // A step below one ends no level instead of dividing by zero.
    o.levelBonusSteps = 0;
    // The tables still hold 4 and 8 from the call above, so an empty list also shows that the old
    // ends are cleared when no new ones are made.
    setupLevels(o, catalogueOfLength(9));
    EXPECT_TRUE(o.levels["arcade"].empty());
}

// Runs against the shipped assets, so the figures here change whenever puzzles are added: 199 keys
// in steps of 15 give 13 level ends, from 15 to 195.
TEST(CatalogueShipped, StartUpLoadsAllLanguagesAndTheLevelEnds) {
    test::HeadlessGame g;
    Game& game = g.game();
    ASSERT_TRUE(game.catalogue);
    const Catalogue& c = *game.catalogue;
    ASSERT_EQ(c.categoryLength("arcade"), 199);
    // The map's at throws when a language has no table, so a language that was not loaded fails
    // the test rather than counting as empty.
    for (const std::string& code : languageList())
        EXPECT_EQ(c.contentNames.at(code).size(), 199u) << code;
    EXPECT_EQ(c.contentCredits.size(), 199u);

    const std::vector<int>& levels = game.options.tables().levels.at("arcade");
    ASSERT_EQ(levels.size(), 13u);
    EXPECT_EQ(levels.front(), 15);
    EXPECT_EQ(levels.back(), 195);
}

// Positions start at 1, so 199 is the last valid one, and both 0 and 200 give no result.
TEST(CatalogueShipped, LookupAtTheFirstAndLastPositionsAndPastTheEnd) {
    test::HeadlessGame g;
    const Catalogue& c = *g.game().catalogue;

    const auto first = c.lookup("arcade", 1, "en");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key, "arcade_appletree");
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->categoryLength, 199);
    ASSERT_TRUE(first->record);
    // Compared with the loaded table instead of a literal, so this checks that lookup picks the
    // right record and not what the English answer is.
    EXPECT_EQ(first->record->word, c.contentNames.at("en").at("arcade_appletree").word);
    // Fatal, because the two entries are indexed right after.
    ASSERT_EQ(first->credits.size(), 2u);
    EXPECT_FALSE(first->credits[0].name.empty());
    EXPECT_FALSE(first->credits[1].site.empty());

    // The same key in another language has the same photos and credits but its own answer.
    const auto german = c.lookup("arcade", 1, "de");
    // Both the result and its record have to be tested: a result without a record is possible, as
    // the unknown language below shows.
    ASSERT_TRUE(german && german->record);
    EXPECT_EQ(german->key, first->key);
    EXPECT_EQ(german->record->word, "apfelbaum");
    EXPECT_EQ(german->credits.size(), first->credits.size());

    const auto last = c.lookup("arcade", 199, "sv");
    ASSERT_TRUE(last && last->record);
    EXPECT_EQ(last->key, "arcade_curling");
    EXPECT_EQ(last->number, 199);

    // Past the end the category is complete: nothing is looked up.
    EXPECT_FALSE(c.lookup("arcade", 200, "en"));
    EXPECT_FALSE(c.lookup("arcade", 0, "en"));
    EXPECT_FALSE(c.lookup("arcade", -3, "en"));
    EXPECT_FALSE(c.lookup("nosuchcategory", 1, "en"));

    // A language the catalogue does not hold finds the key but no record.
    const auto spanish = c.lookup("arcade", 1, "es");
    ASSERT_TRUE(spanish);
    EXPECT_EQ(spanish->key, "arcade_appletree");
    EXPECT_FALSE(spanish->record);
}

TEST(CataloguePhotos, PathsOfAPuzzlesPhotosAndTheFallback) {
    EXPECT_EQ(photoPath("arcade", "arcade_horn", 1), "content/arcade/arcade_horn_1.jpg");
    // The folder comes from the category being played and not from the key's prefix, so an easy_
    // puzzle in the arcade list has its photos under content/arcade.
    EXPECT_EQ(photoPath("arcade", "easy_sun", 2), "content/arcade/easy_sun_2.jpg");
    EXPECT_EQ(fallbackPhotoPath(2), "content/en/airfield_2.jpg");
    test::HeadlessGame g;
    EXPECT_TRUE(g.game().res().imageExists(fallbackPhotoPath(1)));
    EXPECT_TRUE(g.game().res().imageExists(fallbackPhotoPath(2)));
}

TEST(CatalogueParse, KeepsWhatIsUsableAndReportsTheRest) {
    Catalogue c;
    // The result is false because parts of the document are unusable (the number 7, the text in
    // place of the easy list, the credit without a site, the number 42), yet the usable parts are
    // kept, as the checks below show.
    EXPECT_FALSE(c.loadMaster(R"({
        "contentMaster": {"arcade": ["arcade_a", 7, "arcade_b", "arcade_a"], "easy": "oops"},
        "contentCredits": {
            "arcade_a": [{"name": "Ann ", "site": "A"}, {"name": "Bob "}],
            "arcade_b": [42, {"name": "Cy ", "site": "C"}]
        }})"));
    // Keys keep their order, duplicates included (the content check reports them).
    EXPECT_EQ(c.contentMaster["arcade"],
              (std::vector<std::string>{"arcade_a", "arcade_b", "arcade_a"}));
    EXPECT_TRUE(c.contentMaster["easy"].empty());
    // Every language gets an empty record table as soon as the lists are read.
    for (const std::string& code : languageList()) EXPECT_TRUE(c.contentNames.count(code)) << code;
    // A credit entry keeps its place even when unusable, so entry 2 stays the second photo's.
    ASSERT_EQ(c.contentCredits["arcade_b"].size(), 2u);
    // The number 42 became a blank credit. Had it been dropped, "Cy " would have moved to index 0
    // and been credited for the first photo.
    EXPECT_EQ(c.contentCredits["arcade_b"][0].name, "");
    EXPECT_EQ(c.contentCredits["arcade_b"][1].name, "Cy ");
    EXPECT_EQ(c.contentCredits["arcade_a"][1].site, "");

    // Unlike loadMaster, this succeeds although two of the three records are unusable: arcade_b
    // has no letters and arcade_c is not an object. One usable record is enough.
    EXPECT_TRUE(c.loadLanguage("en", R"({
        "arcade_a": {"word": "apple", "letters": "abcdefghijklmnopqrst"},
        "arcade_b": {"word": "bee"},
        "arcade_c": "nope"})"));
    EXPECT_EQ(c.contentNames["en"].size(), 1u);
    EXPECT_EQ(c.contentNames["en"]["arcade_a"].word, "apple");
    // Position 2 is arcade_b, whose record was skipped above. The lookup still finds the key, so a
    // caller has to check the record before using the answer.
    const auto b = c.lookup("arcade", 2, "en");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->record);

    // Covers text that does not parse as well as valid JSON that is not an object; in both cases
    // the catalogue must stay without puzzles.
    for (const char* broken : {"", "{", "[1, 2]", "null", "\"text\""}) {
        Catalogue d;
        EXPECT_FALSE(d.loadMaster(broken)) << broken;
        EXPECT_EQ(d.categoryLength("arcade"), 0) << broken;
        EXPECT_FALSE(d.loadLanguage("en", broken)) << broken;
    }
}

// An answer with nothing to spell would give a puzzle without tiles or keys, a dead end.
TEST(CatalogueParse, RecordsWithoutAnAnswerToSpellAreSkippedAndLogged) {
    // One record for the key arcade_x, given as raw JSON, and whether the loader should keep it.
    struct Case {
        const char* record;
        bool kept;
    };
    // A single "é" is enough to spell, but " - " is not, since it has no letter in it. An answer
    // that is missing or not a string is treated like an empty one.
    const std::vector<Case> cases = {
        {R"({"word": "cherry tree", "letters": "abcdefghijklmnopqrst"})", true},
        {R"({"word": "é", "letters": "abcdefghijklmnopqrst"})", true},
        {R"({"word": "", "letters": "abcdefghijklmnopqrst"})", false},
        {R"({"word": " - ", "letters": "abcdefghijklmnopqrst"})", false},
        {R"({"word": 42, "letters": "abcdefghijklmnopqrst"})", false},
        {R"({"word": null, "letters": "abcdefghijklmnopqrst"})", false},
        {R"({"word": ["a"], "letters": "abcdefghijklmnopqrst"})", false},
        {R"({"letters": "abcdefghijklmnopqrst"})", false},
    };
    for (const Case& c : cases) {
        Catalogue catalogue;
        // A new capture for each case, so that a message about arcade_x from an earlier record
        // cannot satisfy the check.
        testing::LogCapture log;
        // The arcade_ok record keeps the file loadable when arcade_x is dropped, so the result
        // stays true and the skipping can be checked by itself. Its single filler letter shows
        // that the loader does not insist on a pool of 20.
        const std::string words = std::string(R"({"arcade_ok": {"word": "bee", "letters": "x"},)") +
                                  R"("arcade_x": )" + c.record + "}";
        EXPECT_TRUE(catalogue.loadLanguage("en", words)) << c.record;
        EXPECT_EQ(catalogue.contentNames["en"].count("arcade_x"), c.kept ? 1u : 0u) << c.record;
        EXPECT_EQ(log.contains("arcade_x"), !c.kept) << c.record;
    }
    // A file of nothing but such records has no puzzle at all: it does not load.
    Catalogue empty;
    testing::LogCapture log;
    EXPECT_FALSE(empty.loadLanguage("en", R"({"arcade_x": {"word": "", "letters": "abc"}})"));
    EXPECT_FALSE(empty.loadLanguage("en", "{}"));
}

// A catalogue or language file that does not load stops the start with a reason naming the
// file; an empty category would look completed and its restart would overwrite the position.
TEST(CatalogueBrokenFiles, AFileThatDoesNotLoadIsAStartUpErrorNamingIt) {
    // One asset file to replace or remove and the outcome expected from loadCatalogue.
    struct Case {
        std::string name;
        std::string file;                   // under content/
        std::optional<std::string> change;  // nothing: the file is missing
        std::string reason;                 // empty: it loads
    };
    const std::string master = test::tinyContent()["catalogue.json"];
    // The German words are also the source for the truncated French case: cutting the last three
    // characters leaves the JSON unclosed, so the parse fails whichever language the text belongs
    // to.
    const std::string words = test::tinyContent()["words_de.json"];
    const std::vector<Case> cases = {
        {"as shipped", "catalogue.json", master, ""},
        {"no catalogue", "catalogue.json", std::nullopt, "content/catalogue.json is missing"},
        {"truncated catalogue", "catalogue.json", master.substr(0, master.size() / 2),
         "content/catalogue.json is damaged"},
        {"catalogue of other text", "catalogue.json", "[1, 2]",
         "content/catalogue.json is damaged"},
        {"no category lists", "catalogue.json", R"({"contentCredits": {}})",
         "content/catalogue.json is damaged"},
        {"no arcade list", "catalogue.json", R"({"contentMaster": {"easy": ["easy_a"]}})",
         "no puzzles for the category \"arcade\""},
        {"empty arcade list", "catalogue.json", R"({"contentMaster": {"arcade": []}})",
         "no puzzles for the category \"arcade\""},
        {"no German words", "words_de.json", std::nullopt, "content/words_de.json is missing"},
        {"truncated French words", "words_fr.json", words.substr(0, words.size() - 3),
         "content/words_fr.json is damaged"},
        {"Swedish words without answers", "words_sv.json",
         R"({"arcade_a": {"word": "", "letters": "abc"}})", "content/words_sv.json is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir assets;
        test::writeAssetFolder(assets.path(), test::withChange(c.file, c.change));
        // The game is created without starting it, so that its asset path can be pointed at the
        // temporary folder before loadCatalogue is called by hand.
        test::HeadlessGame g({.start = false});
        Game& game = g.game();
        game.paths.assets = assets.path();
        testing::LogCapture log;
        // Starts with some text so that the success case proves loadCatalogue clears the reason,
        // rather than finding it empty from the start.
        std::string reason = "left over";
        EXPECT_EQ(loadCatalogue(game, reason), c.reason.empty());
        // The catalogue object must exist after a failed load too, so this is checked for both
        // outcomes.
        ASSERT_TRUE(game.catalogue);
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(game.catalogue->categoryLength("arcade"), 2);
            // Norwegian is not changed in any case; finding its record at the last of the two
            // positions shows that the word files were loaded along with the key list.
            EXPECT_TRUE(game.catalogue->lookup("arcade", 2, "no")->record);
        } else {
            // A substring search, because the reason may hold more text than the part a case
            // names; the same part must also reach the log.
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_TRUE(log.contains(c.reason));
        }
    }
}

}  // namespace
}  // namespace kb
