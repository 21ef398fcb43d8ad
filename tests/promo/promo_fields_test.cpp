/*
 * Checks how fields are read out of server JSON: table rows pair an input with the expected
 * result, and an empty optional stands for input the game cannot use. The lookup, number and link
 * readers need nothing but JSON, while the link filter runs inside a headless game because two of
 * its accepted links come from that game's option tables. The last test hands whole documents to
 * the checkers, which return a list of texts naming the fields they object to, empty when there is
 * nothing to report.
 */
#include "promo/promo_fields.h"

#include <gtest/gtest.h>

#include "helpers/headless_game.h"

namespace kb::test {
namespace {

using Json = nlohmann::json;
using namespace kb::promo;

// With code g17 and language de the keys are asked in the order g17_full_de, g17_full, g17_de,
// g17. The first four rows take the leading key away one at a time; in the fourth the French keys
// do not count, so the bare g17 gives "a". Input that is not an object gives nothing, even an
// array or a text holding the code itself.
TEST(PromoFields, TheEntryLookupTakesTheFirstPresentTextKey) {
    struct Row {
        Json pairs;
        std::optional<std::string> chosen;
    };
    const std::vector<Row> rows = {
        {{{"g17", "a"}, {"g17_de", "b"}, {"g17_full", "c"}, {"g17_full_de", "d"}}, "d"},
        {{{"g17", "a"}, {"g17_de", "b"}, {"g17_full", "c"}}, "c"},
        {{{"g17", "a"}, {"g17_de", "b"}}, "b"},
        {{{"g17", "a"}, {"g17_fr", "b"}, {"g17_full_fr", "x"}}, "a"},
        // A value of the wrong type counts as absent, so the next key is asked.
        {{{"g17", "a"}, {"g17_full_de", 5}, {"g17_full", nullptr}}, "a"},
        {{{"g1", "a"}}, std::nullopt},
        {Json::array({"g17"}), std::nullopt},
        {"g17", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(lookupEntry(row.pairs, "g17", "de"), row.chosen) << row.pairs.dump();
}

// wholeNumberField is the narrower reader: "2.5" and "-3" are numbers, yet neither is whole and
// within 1 to 1000. A text must be decimal from its first to its last character, so a leading
// space, a unit, hexadecimal or "inf" makes both readers give nothing. 1e300 does not fit a long
// long, so its range has to be checked before any conversion.
TEST(PromoFields, NumbersAreJsonNumbersOrPlainDecimalTexts) {
    struct Row {
        Json value;
        std::optional<double> number;
        std::optional<long long> whole;  // from 1 to 1000
    };
    const std::vector<Row> rows = {
        {5, 5, 5},
        {"12", 12, 12},
        {"2.5", 2.5, std::nullopt},
        {1000, 1000, 1000},
        {1001, 1001, std::nullopt},
        {0, 0, std::nullopt},
        {"-3", -3, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {"0x1p3", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt},
        {Json::array({1}), std::nullopt, std::nullopt},
        {1e300, 1e300, std::nullopt},
    };
    for (const Row& row : rows) {
        const Json obj = {{"f", row.value}};
        EXPECT_EQ(numberField(obj, "f"), row.number) << row.value.dump();
        EXPECT_EQ(wholeNumberField(obj, "f", 1, 1000), row.whole) << row.value.dump();
    }
    EXPECT_EQ(numberField(Json::array(), "f"), std::nullopt);
}

// With the flag set the order is the Android link in the player's language, androidLink_en,
// androidLink, and then the plain link fields; with it clear the Android names are not read, so
// the last call finds nothing.
TEST(PromoFields, LinksFollowThePlatformsFieldOrder) {
    const Json all = {{"link_de", "ld"},
                      {"link_en", "le"},
                      {"androidLink_de", "ad"},
                      {"androidLink_en", "ae"},
                      {"androidLink", "a"}};
    EXPECT_EQ(recordLink(all, false, "de"), "ld");
    EXPECT_EQ(recordLink(all, true, "de"), "ad");
    EXPECT_EQ(recordLink(all, true, "fr"), "ae");
    EXPECT_EQ(recordLink({{"androidLink", "a"}, {"link_en", "le"}}, true, "fr"), "a");
    // The number under link_fr counts as absent, so both platforms move on to link_en.
    EXPECT_EQ(recordLink({{"link_en", "le"}, {"link_fr", 3}}, true, "fr"), "le");
    EXPECT_EQ(recordLink({{"link_en", "le"}, {"link_fr", 3}}, false, "fr"), "le");
    EXPECT_EQ(recordLink({{"androidLink", "a"}}, false, "en"), std::nullopt);
}

TEST(PromoFields, OnlyWebAddressesAndTheGamesOwnLinksOpen) {
    HeadlessGame hg;
    Game& game = hg.game();
    const OptionsTables& o = game.options.tables();
    struct Row {
        std::string link;
        bool allowed;
    };
    const std::vector<Row> rows = {
        {"https://example.test/a", true},
        {"http://example.test/a", true},
        {o.rateLink, true},
        {o.moreAppsLink, true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"market://details?id=com.other.app", false},
        {"/relative/path", false},
        {"https://", false},
        {"", false},
        {"none", false},
    };
    for (const Row& row : rows) {
        // The list of opened links keeps growing between calls, so it is emptied to make the count
        // below belong to this row alone.
        game.services.urls->opened.clear();
        EXPECT_EQ(isOpenableServerLink(game, row.link), row.allowed) << row.link;
        openServerLink(game, row.link);
        // A refused link never reaches the opener; headless, app links cannot be opened.
        const bool web = row.link.rfind("http", 0) == 0;
        EXPECT_EQ(game.services.urls->opened.size(), row.allowed && web ? 1u : 0u) << row.link;
    }
}

// The bad fields mix wrong types, values out of range and dangling names: "ghost" has no record,
// entry 1 of spring is a number, and the frequencies 0 and 1001 fall outside 1 to 1000.
TEST(PromoFields, TheDocumentChecksNameEveryFieldTheGameWouldIgnore) {
    const Json promotions = Json::parse(R"({
        "date": 20240101,
        "promopairs": {"g17": "summer", "g17_de": 4, "g17_fr": "ghost"},
        "campaignpairs": {"g17_nl": "spring"},
        "campaigns": {"spring": ["summer", 7]},
        "campaignfrequency": {"spring": 0},
        "promotions": {
            "summer": {"image_en": "ftp://x/a.png", "link_en": "javascript:x", "w": "wide",
                       "coins": 2.5, "frequency": 1001, "locktime_paid": -1, "style": 3},
            "broken": "no record"
        }
    })");
    const std::vector<std::string> issues = promotionsDocumentIssues(promotions);
    // Joining the issues lets a field path be searched for without fixing the wording around it or
    // the order of the list.
    const std::string all = [&] {
        std::string s;
        for (const auto& i : issues) s += i + "\n";
        return s;
    }();
    for (const char* field :
         {"promopairs.g17_de", "promopairs.g17_fr", "campaigns.spring[1]",
          "campaignfrequency.spring", "promotions.summer.image_en", "promotions.summer.link_en",
          "promotions.summer.w", "promotions.summer.coins", "promotions.summer.frequency",
          "promotions.summer.locktime_paid", "promotions.summer.style", "promotions.broken"})
        EXPECT_NE(all.find(field), std::string::npos) << field << " missing from\n" << all;

    const Json good = Json::parse(R"({"date": "d1", "promopairs": {"g17": "a"},
        "promotions": {"a": {"image_en": "https://x/a.png", "link_en": "none",
                             "frequency": "5", "coins": 3}}})");
    // Valid values must raise no issue: a frequency written as text and the link "none" both pass,
    // although the link filter refuses to open "none".
    EXPECT_EQ(promotionsDocumentIssues(good), std::vector<std::string>{});

    const Json alerts = Json::parse(R"({"date": "d1", "promopairs": {"g17": "x"},
        "promotions": {"x": {"headline_en": 3, "totaltimes": "many", "link_en": "rate",
                             "frequency": 0}}})");
    const auto alertIssues = alertPromotionsDocumentIssues(alerts);
    EXPECT_EQ(alertIssues.size(), 3u);
    // A document that is not an object gives a single issue rather than one for each field it
    // lacks.
    EXPECT_EQ(alertPromotionsDocumentIssues(Json::array()).size(), 1u);
}

}  // namespace
}  // namespace kb::test
