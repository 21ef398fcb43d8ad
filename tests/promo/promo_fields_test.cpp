/*
 * Tests how a promotion record's link is chosen, which links the game agrees to open, and which
 * fields the document checks report. Choosing and checking work on JSON alone. Opening needs a
 * headless game, because the game's own links come from its option tables and the opened addresses
 * are recorded by its URL service.
 */
#include "promo/promo_fields.h"

#include <gtest/gtest.h>

#include "helpers/headless_game.h"

namespace kb::test {
namespace {

using Json = nlohmann::json;
using namespace kb::promo;

TEST(PromoFields, LinksFollowThePlatformsFieldOrder) {
    const Json all = {{"link_de", "ld"},
                      {"link_en", "le"},
                      {"androidLink_de", "ad"},
                      {"androidLink_en", "ae"},
                      {"androidLink", "a"}};
    EXPECT_EQ(recordLink(all, false, "de"), "ld");
    // On Android the fields are tried from the language's own link to the English one, then the
    // one without a language, and the general link fields come last.
    EXPECT_EQ(recordLink(all, true, "de"), "ad");
    EXPECT_EQ(recordLink(all, true, "fr"), "ae");
    EXPECT_EQ(recordLink({{"androidLink", "a"}, {"link_en", "le"}}, true, "fr"), "a");
    // The French link is a number, so it counts as absent and the English one is used.
    EXPECT_EQ(recordLink({{"link_en", "le"}, {"link_fr", 3}}, true, "fr"), "le");
    EXPECT_EQ(recordLink({{"link_en", "le"}, {"link_fr", 3}}, false, "fr"), "le");
    // Away from Android the Android fields are ignored, and having no link is an empty optional
    // rather than an empty text.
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
    // The game's own two links are read from its tables, so this list follows them when they
    // change. An address with a scheme but no host is refused as well.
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
        // Cleared for each row, so the expected count is 0 or 1 whatever came before.
        game.services.urls->opened.clear();
        EXPECT_EQ(isOpenableServerLink(game, row.link), row.allowed) << row.link;
        openServerLink(game, row.link);
        // A refused link never reaches the opener; headless, app links cannot be opened.
        const bool web = row.link.rfind("http", 0) == 0;
        EXPECT_EQ(game.services.urls->opened.size(), row.allowed && web ? 1u : 0u) << row.link;
    }
}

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
    // Joined into one text, so a field can be sought anywhere in it and a failure prints the whole
    // report. Issues beyond the expected ones do not fail this part.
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

    // A frequency written as text and the link "none" are accepted here, although "none" is not a
    // link that can be opened.
    const Json good = Json::parse(R"({"date": "d1", "promopairs": {"g17": "a"},
        "promotions": {"a": {"image_en": "https://x/a.png", "link_en": "none",
                             "frequency": "5", "coins": 3}}})");
    EXPECT_EQ(promotionsDocumentIssues(good), std::vector<std::string>{});

    const Json alerts = Json::parse(R"({"date": "d1", "promopairs": {"g17": "x"},
        "promotions": {"x": {"headline_en": 3, "totaltimes": "many", "link_en": "rate",
                             "frequency": 0}}})");
    const auto alertIssues = alertPromotionsDocumentIssues(alerts);
    // Fixes the number of issues and not their wording, so a new rule for one of these fields
    // changes it.
    EXPECT_EQ(alertIssues.size(), 3u);
    // A document that is not an object gives a single issue instead of an exception.
    EXPECT_EQ(alertPromotionsDocumentIssues(Json::array()).size(), 1u);
}

}  // namespace
}  // namespace kb::test
