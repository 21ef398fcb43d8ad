#include "content/lang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "helpers/headless_game.h"
#include "platform/atomic_file.h"
#include "storage/property_bag.h"

namespace kb {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// The "language" line of the settings file, or nothing when the file has none.
std::optional<std::string> storedLanguage(const std::filesystem::path& documents) {
    const auto contents = readWholeFile(documents / "s.cfg");
    if (!contents) return std::nullopt;
    const std::string prefix = "language=";
    std::size_t at = 0;
    while (at < contents->size()) {
        std::size_t end = contents->find('\n', at);
        if (end == std::string::npos) end = contents->size();
        const std::string line = contents->substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        at = end + 1;
    }
    return std::nullopt;
}

// A language table with a few texts; the game's own tables are not involved.
Lang smallLang() {
    Lang lang;
    lang.languages["en"] = {{"settings_headline", "Settings"}, {"title", "Kellaby"}};
    lang.languages["de"] = {{"title", "Kellaby DE"}};
    return lang;
}

TEST(LangGet, LooksUpTheCurrentLanguageOnlyWithoutEnglishFallback) {
    struct Case {
        std::string language, key, expected;
    };
    const std::vector<Case> cases = {
        {"en", "settings_headline", "Settings"},
        {"de", "title", "Kellaby DE"},
        // A key German lacks shows as the raw key, never as the English text.
        {"de", "settings_headline", "settings_headline"},
        {"en", "no_such_key", "no_such_key"},
        {"en", "", "No input"},
        {"de", "", "No input"},
        // A current language without any table still answers safely.
        {"sv", "title", "title"},
    };
    Lang lang = smallLang();
    for (const Case& c : cases) {
        lang.current = c.language;
        EXPECT_EQ(lang.get(c.key), c.expected) << c.language << " / \"" << c.key << "\"";
    }
}

TEST(LangLoad, ShippedTablesLoadForEveryLanguageWithTheFixedEnglishTexts) {
    test::HeadlessGame g;
    Game& game = g.game();
    ASSERT_TRUE(game.lang);
    EXPECT_EQ(game.lang->getList(),
              (std::vector<std::string>{"en", "de", "nl", "fr", "no", "da", "sv"}));
    for (const std::string& code : languageList()) {
        ASSERT_TRUE(game.lang->hasTable(code)) << code;
        EXPECT_FALSE(game.lang->languages.at(code).empty()) << code;
    }
    EXPECT_EQ(game.lang->get("completed_category_headline"), "Category completed!");
    EXPECT_EQ(game.lang->get("wintext_long_10"), "That's how you do it!");
}

// Asset folder with one good table, one broken JSON file, one that is not an object of texts,
// one with invalid UTF-8 inside a string, and the rest missing.
class LangBrokenFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto texts = assets_.path() / "texts";
        writeFile(texts / "en.json", R"({"title": "Kellaby", "number": 7})");
        writeFile(texts / "de.json", R"({"title": "Kellaby")");
        writeFile(texts / "nl.json", R"(["title"])");
        writeFile(texts / "fr.json", "{\"title\": \"Kell\xff\x61\"}");
        writeFile(texts / "da.json", R"({"title": "Kellaby DA"})");
    }
    test::TempDir assets_;
};

TEST_F(LangBrokenFiles, BrokenTablesAreLeftOutAndTheGoodOnesKept) {
    test::HeadlessGame g({.start = false});
    Game& game = g.game();
    game.paths.assets = assets_.path();
    game.propertyBag = std::make_shared<PropertyBag>();
    game.propertyBag->init(game.paths.documents);
    loadTexts(game);

    ASSERT_TRUE(game.lang);
    EXPECT_TRUE(game.lang->hasTable("en"));
    EXPECT_TRUE(game.lang->hasTable("da"));
    for (const char* code : {"de", "nl", "fr", "no", "sv"})
        EXPECT_FALSE(game.lang->hasTable(code)) << code;
    // The value that is not a text is dropped, its neighbours stay.
    EXPECT_EQ(game.lang->get("title"), "Kellaby");
    EXPECT_EQ(game.lang->get("number"), "number");

    // A language whose file is broken cannot be chosen; the game stays where it was.
    game.lang->set(game, "de");
    EXPECT_EQ(game.language, "en");
    game.lang->set(game, "da");
    EXPECT_EQ(game.language, "da");
    EXPECT_EQ(game.lang->get("title"), "Kellaby DA");
}

TEST_F(LangBrokenFiles, EnglishStaysUsableWhenItsOwnFileIsBroken) {
    writeFile(assets_.path() / "texts" / "en.json", "not json at all");
    test::HeadlessGame g({.start = false});
    Game& game = g.game();
    game.paths.assets = assets_.path();
    loadTexts(game);
    ASSERT_TRUE(game.lang);
    EXPECT_EQ(game.language, "en");
    EXPECT_EQ(game.lang->get("title"), "title");
}

TEST(LangSet, SwitchesOnlyToASupportedDifferentCodeAndStoresIt) {
    test::HeadlessGame g;
    Game& game = g.game();
    ASSERT_EQ(game.language, "en");
    ASSERT_FALSE(storedLanguage(g.documents()));

    for (const char* ignored : {"es", "", "en", "EN", "de-DE"}) {
        game.lang->set(game, ignored);
        EXPECT_EQ(game.language, "en") << ignored;
        EXPECT_FALSE(storedLanguage(g.documents())) << ignored;
    }

    game.lang->set(game, "nl");
    EXPECT_EQ(game.language, "nl");
    EXPECT_EQ(game.lang->current, "nl");
    EXPECT_EQ(storedLanguage(g.documents()), "nl");

    // Choosing the current language again writes nothing: the file keeps its bytes even after
    // someone else changed it on disk.
    writeFile(g.documents() / "s.cfg", "language=nl\nmarker=1\n");
    game.lang->set(game, "nl");
    EXPECT_EQ(readWholeFile(g.documents() / "s.cfg"), "language=nl\nmarker=1\n");
}

TEST(LangInitiate, StoredChoiceThenDeviceLanguageThenEnglish) {
    struct Case {
        std::string name;
        std::optional<std::string> settingsFile;  // contents of s.cfg before start
        std::string device, locale;
        std::string expected;
        std::optional<std::string> stored;  // the "language" line after start
    };
    const std::vector<Case> cases = {
        {"first launch, Danish device", std::nullopt, "iphone5", "da", "da", "da"},
        {"first launch, Spanish device", std::nullopt, "iphone5", "es", "en", std::nullopt},
        {"first launch, English device", std::nullopt, "iphone5", "en", "en", std::nullopt},
        {"device reports nothing", std::nullopt, "iphone5", "", "en", std::nullopt},
        {"stored choice beats the device", "language=fr\n", "iphone5", "da", "fr", "fr"},
        {"stored English beats the device", "language=en\n", "iphone5", "da", "en", "en"},
        {"stored empty value counts as absent", "language=\n", "iphone5", "de", "de", "de"},
        // The stored choice is used as it stands; an unsupported one leaves English.
        {"stored unsupported code", "language=es\n", "iphone5", "da", "en", "es"},
        // iOS reports the interface language itself: a regional variant is no match.
        {"iOS regional variant", std::nullopt, "iphone5", "da-DK", "en", std::nullopt},
        // Android reports a locale; its language part is the code.
        {"Android locale", std::nullopt, "android", "nl_BE", "nl", "nl"},
        {"Android plain code", std::nullopt, "android", "sv", "sv", "sv"},
        {"Android unsupported", std::nullopt, "android", "pt_BR", "en", std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempDir documents;
        if (c.settingsFile) writeFile(documents.path() / "s.cfg", *c.settingsFile);
        test::HeadlessGame g({.device = c.device, .locale = c.locale}, &documents.path());
        Game& game = g.game();
        EXPECT_EQ(game.language, c.expected) << c.name;
        EXPECT_EQ(game.lang->current, game.language) << c.name;
        EXPECT_EQ(storedLanguage(g.documents()), c.stored) << c.name;
    }
}

TEST(Placeholders, FillEveryOccurrenceInOnePass) {
    struct Case {
        std::string text;
        std::vector<Placeholder> placeholders;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Level XLEVELX of XLEVELSTOTALX",
         {{"XLEVELX", 3}, {"XLEVELSTOTALX", 15}},
         "Level 3 of 15"},
        {"XQUESTIONSX/XQUESTIONSTOTALX", {{"XQUESTIONSX", 7}, {"XQUESTIONSTOTALX", 199}}, "7/199"},
        {"XNUMBERX XNUMBERX XNUMBERX", {{"XNUMBERX", 2}}, "2 2 2"},
        // Numbers are plain decimals, never grouped.
        {"XAMOUNTX coins", {{"XAMOUNTX", 1234567}}, "1234567 coins"},
        {"XBONUSAMOUNTX / XAMOUNTX", {{"XAMOUNTX", 10}, {"XBONUSAMOUNTX", 3}}, "3 / 10"},
        {"XFBONUSCOINSX and XBONUSCOINSX", {{"XBONUSCOINSX", 1}, {"XFBONUSCOINSX", 2}}, "2 and 1"},
        // A value is inserted as it is and never searched again.
        {"XRANKX", {{"XRANKX", "XLEVELX"}, {"XLEVELX", 5}}, "XLEVELX"},
        // Where tokens overlap, the longer one at the same place wins whatever the order.
        {"XAX", {{"XA", "short"}, {"XAX", "long"}}, "long"},
        {"no tokens here", {{"XLEVELX", 1}}, "no tokens here"},
        {"XLEVEL", {{"XLEVELX", 1}}, "XLEVEL"},
        {"", {{"XLEVELX", 1}}, ""},
        {"æøå XRANKX ü", {{"XRANKX", "Profi"}}, "æøå Profi ü"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillPlaceholders(c.text, c.placeholders), c.expected) << c.text;
}

TEST(ReplaceMessage, FillsEveryLinkPlaceholderAndTheTitle) {
    test::HeadlessGame g;
    Game& game = g.game();
    OptionsTables& o = game.options.startUpTables();
    o.smsAppUrliOS = "https://r.example/get-ios";
    o.smsAppUrlAndroid = "https://r.example/get-android";
    o.appUrliOS = "https://r.example/ios";
    o.appUrl = "https://r.example/general";
    o.fbUrl = "https://s.example/g17";
    o.appUrlAndroid = "https://r.example/android";
    o.twitterUrl = "https://r.example/t";
    game.lang->languages["en"]["title"] = "Kellaby";
    game.lang->languages["en"]["tellafriendmessage"] = "Play XTITLEX: XGENERALLINKX";

    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"XSMSLINKIOSX", "https://r.example/get-ios"},
        {"XSMSLINKANDROIDX", "https://r.example/get-android"},
        {"XITUNESLINKX", "https://r.example/ios"},
        {"XGENERALLINKX", "https://r.example/general"},
        {"XFBLINKX", "https://s.example/g17"},
        {"XFBLINKIOSX", "https://r.example/ios"},
        {"XFBLINKANDROIDX", "https://r.example/android"},
        {"XTWITTERINKX", "https://r.example/t"},
        {"XTWITTERLINKX", "https://r.example/t"},
        {"XTITLEX", "Kellaby"},
        {"a XTWITTERINKX b XTWITTERINKX", "a https://r.example/t b https://r.example/t"},
        // Placeholders of the showing screens are left for them.
        {"XTITLEX XLEVELX", "Kellaby XLEVELX"},
    };
    for (const Case& c : cases) EXPECT_EQ(replaceMessage(game, c.text), c.expected) << c.text;
    EXPECT_EQ(replaceMessage(game), "Play Kellaby: https://r.example/general");

    // The title follows the current language.
    game.lang->set(game, "de");
    game.lang->languages["de"]["title"] = "Kellaby (de)";
    EXPECT_EQ(replaceMessage(game, "XTITLEX"), "Kellaby (de)");
}

TEST(MakeUppercase, CapitalsForEveryLetterWithAPartnerAndNothingElse) {
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"é ø å", "É Ø Å"},
        {"æble ærø", "ÆBLE ÆRØ"},
        {"àâäçèêëîïôöœùûüñáíóú", "ÀÂÄÇÈÊËÎÏÔÖŒÙÛÜÑÁÍÓÚ"},
        {"ÿ", "Ÿ"},
        {"cherry tree!", "CHERRY TREE!"},
        {"0123456789 ! ? , - ' . … « » – ©", "0123456789 ! ? , - ' . … « » – ©"},
        {"ÉCOLE ABC Æ", "ÉCOLE ABC Æ"},
        {"Level  12", "LEVEL  12"},
        // German keeps ß in capitals rather than the rarely drawn capital sharp s.
        {"straße", "STRAßE"},
        // Letters without a single capital partner stay as they are.
        {"ﬁsh", "ﬁSH"},
        {"", ""},
        {"line\nbreak\ttab", "LINE\nBREAK\tTAB"},
        // Bytes that are not UTF-8 pass through unchanged around the upper-cased letters.
        {"a\xff"
         "b\xc3",
         "A\xff"
         "B\xc3"},
    };
    for (const Case& c : cases) EXPECT_EQ(makeUppercase(c.text), c.expected) << c.text;
}

TEST(Utf8Length, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8Length("abc"), 3u);
    EXPECT_EQ(utf8Length("æøå"), 3u);
    EXPECT_EQ(utf8Length("schlüssel"), 9u);
    EXPECT_EQ(utf8Length(""), 0u);
    EXPECT_EQ(utf8Length("a\xff"), 2u);
}

}  // namespace
}  // namespace kb
