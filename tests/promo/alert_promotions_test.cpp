/*
 * Drives the alert promotions of a headless game through JSON documents and checks which alerts
 * appear, what they say and what their buttons do. A document arrives through the fixture's
 * newDocument, which may show an alert at once and may write the document to the cache file. Later
 * checks then run through repeatCheck, which can present the alert again from the state in memory
 * or, in a new AlertPromotions object, from that cache file. Results are read from the alert
 * service, the recorded analytics events and the list of opened addresses, which build up until a
 * test clears them.
 */
#include "promo/alert_promotions.h"

#include <gtest/gtest.h>

#include "helpers/headless_game.h"
#include "platform/atomic_file.h"

namespace kb::test {
namespace {

using Json = nlohmann::json;

// Holds one headless game per test. A test imitates a restart by replacing only `alerts`, so the
// cache file survives while the repeat state in memory does not.
class AlertPromotionsTest : public ::testing::Test {
  protected:
    Game& game() { return hg.game(); }
    std::string code() { return game().options.tables().quorvelID; }
    // The document points to its alert in two steps: promopairs maps this app's code to an alert
    // id, and promotions maps that id to the record. Overwriting the pair alone therefore changes
    // which alert the app gets.
    Json alertDoc(const Json& rec, const std::string& id = "xmas") {
        return {{"date", "d1"}, {"promopairs", {{code(), id}}}, {"promotions", {{id, rec}}}};
    }
    std::vector<const AlertRequest*> open() { return game().services.alerts->openAlerts(); }
    // Presses button `index` of the open alert and lets the answer arrive.
    void press(int index) {
        // Button numbers start at 1: 1 is the dismiss button and 2 the action button.
        ASSERT_TRUE(game().services.alerts->answer(index));
        hg.wait(0);
    }
    // Whether the call presented an alert (then dismissed).
    bool presents(const std::function<void()>& call) {
        // Dismissing the alert here leaves none open, so the next call's result cannot be mistaken
        // for this one's.
        call();
        if (open().empty()) return false;
        EXPECT_EQ(open().size(), 1u);
        press(1);
        return true;
    }
    // Runs n checks and returns the numbers, from 1, of those that presented an alert; nine checks
    // at frequency 3 give {3, 6, 9}.
    std::vector<int> laterChecks(int n) {
        std::vector<int> shown;
        for (int i = 1; i <= n; ++i)
            if (presents([&] { alerts->repeatCheck(); })) shown.push_back(i);
        return shown;
    }
    long count(const std::string& event) {
        const auto& e = game().services.analytics->events;
        return std::count(e.begin(), e.end(), event);
    }
    void clearEvents() { game().services.analytics->events.clear(); }
    const std::vector<std::string>& opened() { return game().services.urls->opened; }
    std::filesystem::path cacheFile() { return hg.documents() / "pac.cfg"; }
    // Hands over a new document as the check cycle does, which keeps it in the cache file
    // when the feature asks for that.
    bool newDocument(const Json& doc) {
        // The return value is the feature's request to cache. When it is false the file keeps the
        // document it had before.
        const bool keep = alerts->onNewDocument(doc);
        if (keep) {
            EXPECT_TRUE(writeFileAtomically(cacheFile(), doc.dump()));
        }
        return keep;
    }

    HeadlessGame hg;
    // Declared after `hg` because it is built from that game; members are initialised in order of
    // declaration and destroyed in reverse.
    std::shared_ptr<AlertPromotions> alerts = std::make_shared<AlertPromotions>(hg.game());
};

TEST_F(AlertPromotionsTest, FrequencyAndTotalTimesDecideTheRepeats) {
    struct Row {
        std::string what;
        Json frequency, totaltimes;  // null: not given
        bool atOnce;
        std::vector<int> later;  // the later checks that present it
        long tooMany;
    };
    // The cap counts the first showing too. With frequency 3 and cap 2, the alert shows at once
    // and at check 3, then checks 6 and 9 are refused, giving two events. With cap 0 the first
    // showing is refused as well as checks 3, 6 and 9, giving four.
    const std::vector<Row> rows = {
        {"every third", 3, nullptr, true, {3, 6, 9}, 0},
        {"at most twice", 3, 2, true, {3}, 2},
        {"never", 3, 0, false, {}, 4},
        {"cap as text", "3", "2", true, {3}, 2},
        {"unusable cap: none", 3, "lots", true, {3, 6, 9}, 0},
        {"negative cap: none", 3, -1, true, {3, 6, 9}, 0},
        {"frequency 0: once", 0, nullptr, true, {}, 0},
        {"frequency 1001: once", 1001, nullptr, true, {}, 0},
        {"frequency as a word: once", "often", nullptr, true, {}, 0},
        {"no frequency: once", nullptr, nullptr, true, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clearEvents();
        // Both the cache and the object must go, or the previous row's alert could repeat in this
        // one.
        std::filesystem::remove(cacheFile());
        alerts = std::make_shared<AlertPromotions>(game());
        Json rec = {{"headline_en", "Hi"}};
        // A null leaves the key out of the record altogether, which differs from sending a null
        // value.
        if (!row.frequency.is_null()) rec["frequency"] = row.frequency;
        if (!row.totaltimes.is_null()) rec["totaltimes"] = row.totaltimes;
        const Json doc = alertDoc(rec);
        EXPECT_EQ(presents([&] { newDocument(doc); }), row.atOnce);
        EXPECT_EQ(laterChecks(9), row.later);
        EXPECT_EQ(count("promoalertdebug_toomanytimesshown"), row.tooMany);
    }
}

TEST_F(AlertPromotionsTest, TheActionButtonFollowsTheLinkTheRateOrNothing) {
    struct Row {
        Json link;
        std::vector<std::string> opens;
        std::string event;
    };
    const std::string rate = game().settings.get("rateWebLinkIos");
    const std::string appLink = game().options.tables().rateLink;
    // The event tells which kind of link the record held, not whether an address was opened: a
    // refused link still counts as alertpromo_link.
    const std::vector<Row> rows = {
        {"https://example.test/new", {"https://example.test/new"}, "alertpromo_link"},
        {"rate", {rate}, "alertpromo_rate"},
        {"none", {}, "alertpromo_noaction"},
        // Server links that are not web addresses open nothing.
        {"javascript:alert(1)", {}, "alertpromo_link"},
        {"file:///etc/passwd", {}, "alertpromo_link"},
        // The store's own app link is allowed, but this device cannot open app links.
        {appLink, {}, "alertpromo_link"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link.dump());
        clearEvents();
        game().services.urls->opened.clear();
        const Json doc = alertDoc({{"link_en", row.link}, {"button1_en", "Go"}});
        newDocument(doc);
        ASSERT_EQ(open().size(), 1u);
        EXPECT_EQ(open()[0]->buttons, (std::vector<std::string>{"Cancel", "Go"}));
        press(2);
        EXPECT_EQ(opened(), row.opens);
        EXPECT_EQ(count(row.event), 1);
    }
}

TEST_F(AlertPromotionsTest, TheDismissButtonOnlyCloses) {
    const Json doc = alertDoc({{"link_en", "https://example.test/new"}});
    newDocument(doc);
    press(1);
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(count("alertpromo_closed"), 1);
}

TEST_F(AlertPromotionsTest, ARecordWithoutTextsOrLinkReadsTheDefaults) {
    // The headline is a number, not text, so the default title stands in for it just as it would
    // for a missing one.
    const Json doc = alertDoc({{"headline_en", 5}, {"frequency", 2}});
    newDocument(doc);
    ASSERT_EQ(open().size(), 1u);
    EXPECT_EQ(open()[0]->title, "Check it out!");
    EXPECT_EQ(open()[0]->message, "Check out more cool apps by Quorvel!");
    EXPECT_EQ(open()[0]->buttons, (std::vector<std::string>{"Cancel", "OK"}));
    press(2);
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_TRUE(opened()[0].ends_with("/alertlink")) << opened()[0];
}

TEST_F(AlertPromotionsTest, TextsFollowTheLanguageAndFallBackToEnglish) {
    game().language = "de";
    // Each text falls back separately: the title has a German version, while the message has only
    // the English one.
    const Json doc = alertDoc({{"headline_de", "Hallo"},
                               {"headline_en", "Hello"},
                               {"textcontent_en", "Text"},
                               {"link_en", "none"}});
    newDocument(doc);
    ASSERT_EQ(open().size(), 1u);
    EXPECT_EQ(open()[0]->title, "Hallo");
    EXPECT_EQ(open()[0]->message, "Text");
}

TEST_F(AlertPromotionsTest, DisplayForFreeWaitsForTheNthLaterCheck) {
    // Nothing shows on arrival, and the first later check presents the alert; from there frequency
    // 2 applies, giving checks 1 and 3 of four.
    const Json doc = alertDoc({{"frequency", 2}, {"displayfor", "free"}});
    EXPECT_FALSE(presents([&] { newDocument(doc); }));
    EXPECT_EQ(laterChecks(4), (std::vector<int>{1, 3}));
}

TEST_F(AlertPromotionsTest, AfterARestartTheCachedAlertRepeatsFromTheCache) {
    const Json doc = alertDoc({{"frequency", 3}});
    // Only the file is written and onNewDocument is not called, so the cache is all that
    // repeatCheck has to work from.
    ASSERT_TRUE(writeFileAtomically(cacheFile(), doc.dump()));
    EXPECT_TRUE(presents([&] { alerts->repeatCheck(); })) << "shown at the first check";
    // The counter restarts at N + 1 after that show, as after a fetch.
    EXPECT_EQ(laterChecks(6), (std::vector<int>{3, 6}));

    // A document naming no alert is cached too, so a restart shows nothing.
    Json none = alertDoc({{"frequency", 3}});
    none["promopairs"][code()] = "hide";
    EXPECT_TRUE(newDocument(none));
    EXPECT_EQ(count("promoalertdebug_cancel_currentisHide"), 1);
    alerts = std::make_shared<AlertPromotions>(game());
    EXPECT_EQ(laterChecks(3), std::vector<int>{});
}

TEST_F(AlertPromotionsTest, ANewDocumentClearsTheRepeatState) {
    const Json first = alertDoc({{"frequency", 1}});
    newDocument(first);
    press(1);
    Json second = alertDoc({{"headline_en", "once"}});
    EXPECT_TRUE(presents([&] { newDocument(second); }));
    // The first document's frequency of 1 must not carry over to a record that gives none.
    EXPECT_FALSE(alerts->state().repeat.frequency.has_value());
    // The cache still holds the first document, which the next check rebuilds from.
    EXPECT_EQ(laterChecks(2), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace kb::test
