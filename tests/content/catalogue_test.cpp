#include "content/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/lang.h"
#include "helpers/headless_game.h"

namespace kb {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A catalogue whose "arcade" category holds `length` made-up keys.
Catalogue catalogueOfLength(int length) {
    Catalogue c;
    std::vector<std::string>& keys = c.contentMaster["arcade"];
    for (int i = 1; i <= length; ++i) keys.push_back("arcade_k" + std::to_string(i));
    return c;
}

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
        Options o;
        setupLevels(o, catalogueOfLength(c.length));
        EXPECT_EQ(o.levels["arcade"], c.expected) << "length " << c.length;
    }
}

TEST(SetupLevels, CoversEveryListedCategoryAndReplacesOldEnds) {
    Options o;
    o.categories = {"arcade", "missing"};
    o.levels["arcade"] = {1, 2, 3};
    o.levelBonusSteps = 4;
    setupLevels(o, catalogueOfLength(9));
    EXPECT_EQ(o.levels["arcade"], (std::vector<int>{4, 8}));
    EXPECT_TRUE(o.levels.count("missing"));
    EXPECT_TRUE(o.levels["missing"].empty());

    // A step below one ends no level instead of dividing by zero.
    o.levelBonusSteps = 0;
    setupLevels(o, catalogueOfLength(9));
    EXPECT_TRUE(o.levels["arcade"].empty());
}

TEST(CatalogueShipped, StartUpLoadsAllLanguagesAndTheLevelEnds) {
    test::HeadlessGame g;
    Game& game = g.game();
    ASSERT_TRUE(game.catalogue);
    const Catalogue& c = *game.catalogue;
    ASSERT_EQ(c.categoryLength("arcade"), 199);
    for (const std::string& code : languageList())
        EXPECT_EQ(c.contentNames.at(code).size(), 199u) << code;
    EXPECT_EQ(c.contentCredits.size(), 199u);

    const std::vector<int>& levels = game.options.levels.at("arcade");
    ASSERT_EQ(levels.size(), 13u);
    EXPECT_EQ(levels.front(), 15);
    EXPECT_EQ(levels.back(), 195);
}

TEST(CatalogueShipped, LookupAtTheFirstAndLastPositionsAndPastTheEnd) {
    test::HeadlessGame g;
    const Catalogue& c = *g.game().catalogue;

    const auto first = c.lookup("arcade", 1, "en");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key, "arcade_appletree");
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->categoryLength, 199);
    ASSERT_TRUE(first->record);
    EXPECT_EQ(first->record->word, c.contentNames.at("en").at("arcade_appletree").word);
    ASSERT_EQ(first->credits.size(), 2u);
    EXPECT_FALSE(first->credits[0].name.empty());
    EXPECT_FALSE(first->credits[1].site.empty());

    // The same key in another language has the same photos and credits but its own answer.
    const auto german = c.lookup("arcade", 1, "de");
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
    EXPECT_EQ(photoPath("arcade", "easy_sun", 2), "content/arcade/easy_sun_2.jpg");
    EXPECT_EQ(fallbackPhotoPath(2), "content/en/airfield_2.jpg");
    test::HeadlessGame g;
    EXPECT_TRUE(g.game().res().imageExists(fallbackPhotoPath(1)));
    EXPECT_TRUE(g.game().res().imageExists(fallbackPhotoPath(2)));
}

TEST(CatalogueParse, KeepsWhatIsUsableAndReportsTheRest) {
    Catalogue c;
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
    EXPECT_EQ(c.contentCredits["arcade_b"][0].name, "");
    EXPECT_EQ(c.contentCredits["arcade_b"][1].name, "Cy ");
    EXPECT_EQ(c.contentCredits["arcade_a"][1].site, "");

    EXPECT_TRUE(c.loadLanguage("en", R"({
        "arcade_a": {"word": "apple", "letters": "abcdefghijklmnopqrst"},
        "arcade_b": {"word": "bee"},
        "arcade_c": "nope"})"));
    EXPECT_EQ(c.contentNames["en"].size(), 1u);
    EXPECT_EQ(c.contentNames["en"]["arcade_a"].word, "apple");
    const auto b = c.lookup("arcade", 2, "en");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->record);

    for (const char* broken : {"", "{", "[1, 2]", "null", "\"text\""}) {
        Catalogue d;
        EXPECT_FALSE(d.loadMaster(broken)) << broken;
        EXPECT_EQ(d.categoryLength("arcade"), 0) << broken;
        EXPECT_FALSE(d.loadLanguage("en", broken)) << broken;
    }
}

// An asset folder for start-up whose catalogue files are missing or broken.
TEST(CatalogueBrokenFiles, StartUpSurvivesWithAnEmptyCatalogue) {
    struct Case {
        std::string name;
        std::optional<std::string> master;  // nothing: no catalogue.json at all
        std::optional<std::string> englishWords;
        int expectedLength;
    };
    const std::vector<Case> cases = {
        {"all missing", std::nullopt, std::nullopt, 0},
        {"broken catalogue", "{\"contentMaster\": {\"arcade\": [\"arcade_a\"", std::nullopt, 0},
        {"catalogue without words", R"({"contentMaster": {"arcade": ["arcade_a"]}})", std::nullopt,
         1},
        {"broken words", R"({"contentMaster": {"arcade": ["arcade_a"]}})", "{\"arcade_a\": {", 1},
    };
    for (const Case& c : cases) {
        test::TempDir assets;
        if (c.master) writeFile(assets.path() / "content" / "catalogue.json", *c.master);
        if (c.englishWords) writeFile(assets.path() / "content" / "words_en.json", *c.englishWords);
        test::HeadlessGame g({.start = false});
        Game& game = g.game();
        game.paths.assets = assets.path();
        loadCatalogue(game);

        ASSERT_TRUE(game.catalogue) << c.name;
        EXPECT_EQ(game.catalogue->categoryLength("arcade"), c.expectedLength) << c.name;
        EXPECT_TRUE(game.options.levels.at("arcade").empty()) << c.name;
        EXPECT_FALSE(game.catalogue->lookup("arcade", c.expectedLength + 1, "en")) << c.name;
        if (c.expectedLength > 0) {
            const auto found = game.catalogue->lookup("arcade", 1, "en");
            ASSERT_TRUE(found) << c.name;
            EXPECT_FALSE(found->record) << c.name;
            EXPECT_TRUE(found->credits.empty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace kb
