/*
 * Checks which promotion comes up at which moment: at once for a new document, then at later
 * checks by frequency or by a campaign's rotation. newDocument() passes JSON to onNewDocument()
 * and writes pc.cfg when asked to; check() calls repeatCheck(), reads the shown id back from the
 * analytics events and closes the layer. That closing matters, because a promotion still on screen
 * blocks the next repeat. The repeat counter lives in the Promotions object, while the document
 * and the picture live on disk, so a new object over the same files acts as a restart.
 */
#include "promo/promotions.h"

#include <gtest/gtest.h>

#include "promo/promo_fixture.h"
#include "storage/player_store.h"

namespace kb::test {
namespace {

using Json = nlohmann::json;

class PromotionsTest : public PromoFixture {
  protected:
    void SetUp() override {
        PromoFixture::SetUp();
        promos = std::make_shared<Promotions>(game());
    }
    std::string code() { return game().options.tables().quorvelID; }

    // Extra keys are assigned last, so they replace a default of the same name as well as adding
    // new ones.
    Json record(const std::string& id, Json extra = Json::object()) {
        Json r = {
            {"image_en", image(id)}, {"link_en", "https://example.test/" + id}, {"current", id}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        return r;
    }
    // A document naming one promotion for this game.
    Json promoDoc(const Json& rec, const std::string& id = "summer") {
        return {{"date", "d1"}, {"promopairs", {{code(), id}}}, {"promotions", {{id, rec}}}};
    }
    // Hands over a new document as the check cycle does, which keeps it in the cache file
    // when the feature asks for that.
    void newDocument(const Json& doc) {
        // The return value decides whether the document is kept, so the tests can tell from the
        // existence of pc.cfg whether a promotion is meant to repeat.
        if (promos->onNewDocument(doc)) {
            EXPECT_TRUE(writeFileAtomically(cacheFile(), doc.dump()));
        }
        settle();
    }
    // One later check; returns the id of what it showed ("" for nothing), then closes it.
    std::string check() {
        // Events pile up over a test, so just those added after this point count for this check.
        // "promo_promo_show_id_general" gives "general"; if several shows were reported, the last
        // would win.
        const size_t before = events().size();
        promos->repeatCheck();
        settle();
        std::string shown;
        for (size_t i = before; i < events().size(); ++i)
            if (events()[i].rfind("promo_promo_show_id_", 0) == 0)
                shown = events()[i].substr(std::string("promo_promo_show_id_").size());
        closeAll();
        return shown;
    }
    void closeAll() {
        for (Node* l : promoLayers()) l->removeSelf();
    }
    std::vector<std::string> checks(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(check());
        return out;
    }
    std::filesystem::path cacheFile() { return hg.documents() / "pc.cfg"; }
    // One file serves every promotion: a new download replaces it, and repeats show whatever it
    // holds.
    std::filesystem::path pictureFile() { return hg.documents() / "p.png"; }

    std::shared_ptr<Promotions> promos;
};

// What the later checks show, one entry per check ("" for nothing).
std::vector<std::string> expectShows(int n, std::initializer_list<int> at, const std::string& id,
                                     const std::string& others = "") {
    // Checks are counted from 1, so check k fills slot k - 1: expectShows(7, {1, 4, 7}, "general")
    // holds "general" in slots 0, 3 and 6 and "" elsewhere. Each k must lie between 1 and n, as a
    // value outside would write beyond the vector.
    std::vector<std::string> out(static_cast<size_t>(n), others);
    for (int k : at) out[static_cast<size_t>(k - 1)] = id;
    return out;
}

TEST_F(PromotionsTest, APromotionWithAFrequencyIsShownAtOnceThenAtEveryNthLaterCheck) {
    struct Row {
        Json frequency;
        std::vector<std::string> later;
    };
    // With frequency 5 the counter stands at 5 for the first later check and at 10 for the sixth,
    // and both divide evenly, hence 1, 6, 11. Repeats report the id "general"; the show that
    // follows the fetch reports the promotion's own id.
    const std::vector<Row> rows = {
        // The counter still equals N at the first later check.
        {5, expectShows(12, {1, 6, 11}, "general")},
        {"3", expectShows(7, {1, 4, 7}, "general")},
        {1, expectShows(4, {1, 2, 3, 4}, "general")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("frequency " + row.frequency.dump());
        // A new object for each row, or the counter of the row before would shift the checks at
        // which this one is due.
        promos = std::make_shared<Promotions>(game());
        clearEvents();
        newDocument(promoDoc(record("summer", {{"frequency", row.frequency}})));
        EXPECT_EQ(count("promo_promo_show_id_summer"), 1);
        EXPECT_EQ(count("promoalertdebug_frequencyexists"), 1);
        EXPECT_TRUE(std::filesystem::exists(cacheFile()));
        // The first show is still up, and left there it would block the first later check.
        closeAll();
        EXPECT_EQ(checks(static_cast<int>(row.later.size())), row.later);
    }
}

TEST_F(PromotionsTest, UnusableFrequenciesBehaveAsNoFrequency) {
    // Each of these would be a modulo by zero, a negative round or a fraction.
    for (const Json& bad : {Json(0), Json(-1), Json(1001), Json(2.5), Json("often"), Json("0"),
                            Json(true), Json::object()}) {
        SCOPED_TRACE("frequency " + bad.dump());
        // Without this a cache file left in the folder could fail the check that none is written.
        std::filesystem::remove(cacheFile());
        promos = std::make_shared<Promotions>(game());
        clearEvents();
        newDocument(promoDoc(record("summer", {{"frequency", bad}})));
        EXPECT_EQ(count("promo_promo_show_id_summer"), 1) << "shown once after the fetch";
        EXPECT_EQ(count("promoalertdebug_frequencyexists"), 0);
        EXPECT_FALSE(std::filesystem::exists(cacheFile()));
        closeAll();
        EXPECT_EQ(checks(3), expectShows(3, {}, ""));
    }
}

TEST_F(PromotionsTest, CampaignsRotateThroughTheirListAtEveryNthCheck) {
    struct Row {
        std::string what;
        Json frequency;  // null: none given
        Json list;
        std::vector<std::string> later;
    };
    // The first entry shows with the document, so the later checks go on from the second. With
    // frequency 2 and a, b, c, checks 2, 4, 6 and 8 show b, c, a and b. Unlike a single promotion,
    // a campaign is not due at the first later check unless its frequency is 1, and each show
    // reports the entry's own id. A missing or zero frequency becomes 5.
    const std::vector<Row> rows = {
        {"frequency 2", 2, {"a", "b", "c"}, {"", "b", "", "c", "", "a", "", "b"}},
        // An entry that is not a text is skipped; the others keep their turns.
        {"a bad entry", 1, {"a", 42, "b", nullptr}, {"b", "a", "b"}},
        {"no frequency: 5", nullptr, {"a", "b"}, {"", "", "", "", "b", "", "", "", "", "a"}},
        {"frequency 0: 5", 0, {"a", "b"}, {"", "", "", "", "b"}},
        {"frequency as text", "1", {"a", "b"}, {"b", "a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        promos = std::make_shared<Promotions>(game());
        clearEvents();
        Json doc = {{"date", "d1"},
                    {"campaignpairs", {{code(), "spring"}}},
                    {"campaigns", {{"spring", row.list}}},
                    {"promotions", {{"a", record("a")}, {"b", record("b")}, {"c", record("c")}}}};
        // With a null row the document has no campaignfrequency at all, which is the case that row
        // is about.
        if (!row.frequency.is_null()) doc["campaignfrequency"] = {{"spring", row.frequency}};
        newDocument(doc);
        EXPECT_EQ(count("promoalertdebug_campaignsaved"), 1);
        EXPECT_EQ(count("promo_promo_show_id_a"), 1) << "the first entry is shown at once";
        closeAll();
        EXPECT_EQ(checks(static_cast<int>(row.later.size())), row.later);
    }
}

TEST_F(PromotionsTest, ACampaignWithoutAListOrWithAMissingRecordShowsNothing) {
    // The campaign's list is one text, "a,b"; it must not be split or taken as an entry, even
    // though a record "a" exists.
    Json doc = {{"date", "d1"},
                {"campaignpairs", {{code(), "spring"}}},
                {"campaigns", {{"spring", "a,b"}}},
                {"promotions", {{"a", record("a")}}}};
    newDocument(doc);
    EXPECT_EQ(count("promoalertdebug_noarrayforcampaign"), 1);
    EXPECT_TRUE(promoLayers().empty());

    // Now the list is sound but its entry has no record, which ends in the same event as a record
    // without a picture.
    doc["campaigns"] = {{"spring", {"ghost"}}};
    newDocument(doc);
    EXPECT_EQ(count("promodebug_cancel_noimagespecified"), 1);
    EXPECT_TRUE(promoLayers().empty());
}

TEST_F(PromotionsTest, AfterARestartTheCachedPromotionRepeatsFromTheCounterTwo) {
    struct Row {
        int frequency;
        std::vector<std::string> later;  // after the show of the first check
    };
    // The counter stands at 2 for the check after the first show. With frequency 5 it reads 2, 3,
    // 4, 5, so the fourth check is due and then the ninth, at 10; with frequency 3 it is the
    // second, at 3, and the fifth, at 6.
    const std::vector<Row> rows = {
        {5, expectShows(9, {4, 9}, "general")},
        {3, expectShows(5, {2, 5}, "general")},
        {1, expectShows(3, {1, 2, 3}, "general")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("frequency " + std::to_string(row.frequency));
        // The cache is written straight to disk and not through newDocument(), which would leave
        // repeat state in memory and download the picture.
        ASSERT_TRUE(writeFileAtomically(
            cacheFile(), promoDoc(record("summer", {{"frequency", row.frequency}})).dump()));
        ASSERT_TRUE(writeFileAtomically(pictureFile(), picture));
        // A new run: nothing in memory, the cache on disk.
        promos = std::make_shared<Promotions>(game());
        // Emptied so that the check for no download speaks of this row alone.
        served.clear();
        EXPECT_EQ(check(), "summer") << "shown at once with its own id";
        EXPECT_TRUE(served.empty()) << "the cached promotion shows p.png without a download";
        EXPECT_EQ(checks(static_cast<int>(row.later.size())), row.later);
    }
}

TEST_F(PromotionsTest, AfterARestartNothingIsShownWithoutAUsableCache) {
    // The last text is a sound document, but its promotion has no frequency and so must not
    // repeat; the other two are broken JSON and JSON that is not an object.
    for (const std::string& cache :
         {std::string("{not json"), std::string("[1,2]"), promoDoc(record("summer")).dump()}) {
        SCOPED_TRACE(cache);
        ASSERT_TRUE(writeFileAtomically(cacheFile(), cache));
        ASSERT_TRUE(writeFileAtomically(pictureFile(), picture));
        promos = std::make_shared<Promotions>(game());
        EXPECT_EQ(checks(2), expectShows(2, {}, ""));
    }
}

TEST_F(PromotionsTest, AFailedDownloadShowsNothingAndKeepsTheOldPicture) {
    // A different picture from the usual one, so that an overwrite would show in the bytes.
    ASSERT_TRUE(writeFileAtomically(pictureFile(), otherPicture));
    for (const std::string& where : {url("/missing.png"), url("/text.png"), url("/huge.png"),
                                     std::string("ftp://example.test/a.png"), std::string("")}) {
        SCOPED_TRACE(where);
        clearEvents();
        Json rec = record("summer");
        // An empty entry stands for a record with no image_en key, not for an empty address.
        if (where.empty())
            rec.erase("image_en");
        else
            rec["image_en"] = where;
        newDocument(promoDoc(rec));
        EXPECT_EQ(count("promodebug_imagedownload_failed"), 1);
        EXPECT_TRUE(promoLayers().empty());
        EXPECT_EQ(readWholeFile(pictureFile()), otherPicture);
    }
    // The failures must not leave temporary files beside the old picture either.
    for (const auto& e : std::filesystem::directory_iterator(hg.documents()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(PromotionsTest, ANewDownloadIsWhatTheNextPromotionShows) {
    newDocument(promoDoc(record("other")));
    Node* first = child(promoLayers().at(0), "promo.image");
    // The id is copied now because closeAll() removes the layer that this node belongs to.
    const int firstTexture = first->textureId;
    closeAll();
    newDocument(promoDoc(record("a")));
    EXPECT_EQ(readWholeFile(pictureFile()), picture);
    Node* second = child(promoLayers().at(0), "promo.image");
    // Both promotions are loaded from the same path, so a texture kept by file name alone would
    // bring back the first picture.
    EXPECT_NE(second->textureId, firstTexture) << "the picture cached for p.png was shown again";
}

TEST_F(PromotionsTest, DisplayForFreeSetsTheRepeatStateWithoutShowingOrDownloading) {
    newDocument(promoDoc(record("summer", {{"frequency", 2}, {"displayfor", "free"}})));
    EXPECT_TRUE(promoLayers().empty());
    EXPECT_TRUE(served.empty());
    // No picture was ever downloaded: the due show finds nothing to show.
    EXPECT_EQ(check(), "");
    // The counter goes 2, 3, 4 over the three checks: due without a picture, not due, then due
    // with the picture written below. A due show that finds no picture still moves the counter on.
    EXPECT_EQ(check(), "");
    ASSERT_TRUE(writeFileAtomically(pictureFile(), picture));
    EXPECT_EQ(check(), "general") << "the counter reached 4";
}

TEST_F(PromotionsTest, NoSelectionOrNoRecordShowsNothing) {
    // The five cases are the words "none" and "hide", no entry for this game's code, an entry that
    // is no text, and pairs that are no object. They must all end in the same event.
    for (const Json& pairs : {Json{{code(), "none"}}, Json{{code(), "hide"}}, Json{{"g1", "x"}},
                              Json{{code(), 17}}, Json("summer")}) {
        SCOPED_TRACE(pairs.dump());
        clearEvents();
        Json doc = promoDoc(record("summer"));
        doc["promopairs"] = pairs;
        newDocument(doc);
        EXPECT_EQ(count("promodebug_cancel_currentisHide"), 1);
    }
    Json doc = promoDoc(record("summer"));
    doc["promotions"]["summer"] = "not a record";
    newDocument(doc);
    EXPECT_EQ(count("promodebug_cancel_noimagespecified"), 1);
    EXPECT_TRUE(promoLayers().empty());
}

TEST_F(PromotionsTest, APromotionOnScreenBlocksRepeatShowsAndANewDocumentsWaitsItsTurn) {
    // Frequency 1 makes every later check due, so the open layer is the one thing that can hold
    // the repeat back.
    newDocument(promoDoc(record("summer", {{"frequency", 1}})));
    ASSERT_EQ(promoLayers().size(), 1u);
    promos->repeatCheck();
    settle();
    EXPECT_EQ(promoLayers().size(), 1u);
    EXPECT_TRUE(promos->promoImageIsShown());
    // One modal at a time: the new document's promotion waits for the first to close.
    newDocument(promoDoc(record("a"), "a"));
    EXPECT_EQ(promoLayers().size(), 1u);
    // Escape closes the first promotion and lets the waiting one in, so the number of layers stays
    // at 1 while the event shows that it is now "a".
    game().stage().key(KeyEvent{"escape", ""});
    ASSERT_EQ(promoLayers().size(), 1u);
    EXPECT_EQ(count("promo_promo_show_id_a"), 1);
    EXPECT_TRUE(promos->promoImageIsShown());
    closeAll();
    // One frame, about 16.7 ms, passes before the flag is read after the removal.
    hg.wait(1000.0 / 60);
    EXPECT_FALSE(promos->promoImageIsShown());
}

}  // namespace
}  // namespace kb::test
