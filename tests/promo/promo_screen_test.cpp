/*
 * Checks a promotion layer on the headless game: how a record's style and sizes lay it out, what
 * closes it, how long the close button stays locked, and what a tap on the picture opens and pays.
 * A test passes a JSON record through promoShowFor(), hands the resulting PromoShow to
 * showPromotion(), then moves time on with hg.wait() and taps the layer's nodes. The picture is
 * put on disk first, because a show without its file brings up no layer. Waits add up, so their
 * order and length decide what a check sees.
 */
#include "promo/promo_screen.h"

#include <gtest/gtest.h>

#include "promo/promo_fixture.h"
#include "storage/player_store.h"

namespace kb::test {
namespace {

using Json = nlohmann::json;

class PromoScreenTest : public PromoFixture {
  protected:
    void SetUp() override {
        PromoFixture::SetUp();
        file = hg.documents() / "p.png";
        ASSERT_TRUE(writeFileAtomically(file, picture));
    }
    // Fills in a link where the record has none, since promoShowFor() gives nothing without
    // link_en; a record that brings its own, such as "none", keeps it. An empty result fails the
    // test but still returns a default PromoShow, so the caller never reads an empty optional.
    PromoShow showFor(Json rec) {
        if (!rec.contains("link_en")) rec["link_en"] = "https://example.test/promo";
        auto s = promoShowFor(game(), rec, "summer", file);
        EXPECT_TRUE(s.has_value());
        return s.value_or(PromoShow{});
    }
    // Looked up afresh at each call, so a null result after a tap means that the layer has closed.
    Node* layer() {
        auto l = promoLayers();
        return l.empty() ? nullptr : l.back();
    }
    Node* part(const std::string& name) { return child(layer(), "promo." + name); }
    // A missing countdown node also reads as "", which is what the lock test expects once the
    // plate has gone.
    std::string countdown() {
        auto* t = dynamic_cast<TextNode*>(part("countdown"));
        return t ? t->text() : "";
    }
    long reveals() { return game().options.revealAmount(); }
    const std::vector<std::string>& opened() { return game().services.urls->opened; }

    std::filesystem::path file;
};

TEST_F(PromoScreenTest, EachStyleLaysOutItsPictureAndCloseButton) {
    struct Row {
        Json style;  // null: none given
        Rect image;
        Point close;
        bool fade;
    };
    // The screen is 320 by 568 points. "bottom" starts at 568 - 100 = 468, and "popup" is centred
    // at (320 - 200) / 2 = 60 and (568 - 100) / 2 = 234. The width of 200 counts for "popup"
    // alone; the other styles span the screen.
    const std::vector<Row> rows = {
        {"big", {0, 0, 320, 568}, {298, 44}, false},
        {"top", {0, 0, 320, 100}, {294, 100}, false},
        {nullptr, {0, 0, 320, 100}, {294, 100}, false},
        {"bottom", {0, 468, 320, 100}, {294, 468}, false},
        {"popup", {60, 234, 200, 100}, {298, 22}, true},
        {17, {0, 0, 320, 100}, {294, 100}, false},  // a style that is no text is absent
    };
    // Under reduced motion every style fades in where it ends, over the same time, and ends
    // laid out the same.
    for (const bool still : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE("style " + row.style.dump() + (still ? " reduced motion" : ""));
            game().options.reducedMotion = still;
            Json rec = {{"w", 200}, {"h", "100"}};
            // A null row leaves the key out of the record altogether, rather than storing a JSON
            // null under it.
            if (!row.style.is_null()) rec["style"] = row.style;
            ASSERT_TRUE(showPromotion(game(), showFor(rec)).lock());
            double midY = 0;
            if (still) {
                // 100 ms falls inside the fade, so alpha must lie strictly between 0 and 1, while
                // a scale of 1 shows that the layer does not grow into place.
                hg.wait(100);
                EXPECT_DOUBLE_EQ(layer()->xScale, 1);
                EXPECT_GT(layer()->alpha, 0);
                EXPECT_LT(layer()->alpha, 1);
                midY = layer()->y;
            }
            hg.wait(600);
            if (still) {
                EXPECT_DOUBLE_EQ(layer()->y, midY) << "it did not move while it faded in";
            }
            Rect b = part("image")->contentBounds();
            EXPECT_NEAR(b.x, row.image.x, 0.01);
            EXPECT_NEAR(b.y, row.image.y, 0.01);
            EXPECT_NEAR(b.w, row.image.w, 0.01);
            EXPECT_NEAR(b.h, row.image.h, 0.01);
            Rect c = part("close")->contentBounds();
            // Bounds give the top left corner, the table gives centres: a button 40 wide at x 278
            // has its centre at 278 + 20 = 298.
            EXPECT_NEAR(c.x + c.w / 2, row.close.x, 0.01);
            EXPECT_NEAR(c.y + c.h / 2, row.close.y, 0.01);
            EXPECT_NEAR(c.w, 40, 0.01);
            EXPECT_EQ(part("fade") != nullptr, row.fade);
            // The layer has to go before the next row, so that layer() and part() find that row's
            // nodes.
            layer()->removeSelf();
        }
}

TEST_F(PromoScreenTest, UnusableSizesTakeTheScreenWidthAnd300) {
    // 1e9 is positive and finite, so it is refused for its size alone; true must not pass as the
    // number 1.
    for (const Json& bad : {Json("wide"), Json(-5), Json(0), Json(1e9), Json(true)}) {
        SCOPED_TRACE(bad.dump());
        PromoShow s = showFor({{"w", bad}, {"h", bad}});
        EXPECT_EQ(s.w, 320);
        EXPECT_EQ(s.h, 300);
    }
}

TEST_F(PromoScreenTest, TheCloseButtonAndTheDimmingPlateCloseWithoutFollowingTheLink) {
    showPromotion(game(), showFor({{"style", "big"}}));
    hg.wait(600);
    tapNode(part("close"));
    EXPECT_EQ(layer(), nullptr);
    EXPECT_EQ(count("promo_promo_closed"), 1);

    // A small picture leaves dimmed screen around it, so the tap below can land outside the
    // picture.
    showPromotion(game(), showFor({{"style", "centred"}, {"w", 100}, {"h", 100}}));
    hg.wait(600);
    hg.tap(20, 500);  // on the dimming plate, away from the picture
    EXPECT_EQ(layer(), nullptr);
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(count("promo_promo_link"), 0);
}

TEST_F(PromoScreenTest, LockTimeThreeCountsDownAndFreesTheCloseButtonAtThreeSeconds) {
    // The lock time is given as text here and as a number in the next test; both must lock for
    // three seconds.
    showPromotion(game(), showFor({{"locktime_paid", "3"}, {"style", "top"}}));
    struct Step {
        double atMs;
        std::string shows;  // "" once the plate has gone
    };
    double now = 0;
    // Each change is checked on both sides of its second: "3" still stands at 999 ms and "2" at
    // 1000 ms.
    for (const Step& s : std::vector<Step>{{0, "3"},
                                           {999, "3"},
                                           {1000, "2"},
                                           {1999, "2"},
                                           {2000, "1"},
                                           {2999, "1"},
                                           {3000, ""}}) {
        // The steps hold absolute times, so just the difference is waited: from 999 to 1000 that
        // is 1 ms.
        hg.wait(s.atMs - now);
        now = s.atMs;
        SCOPED_TRACE("at " + std::to_string(s.atMs) + " ms");
        EXPECT_EQ(countdown(), s.shows);
        EXPECT_EQ(part("closeplate") != nullptr, !s.shows.empty());
        EXPECT_EQ(part("close")->isVisible, s.shows.empty());
        // The last locked millisecond: a tap on the plate must leave the layer up, and one
        // millisecond later the real button shows.
        if (s.atMs == 2999) {
            tapNode(part("closeplate"));
            EXPECT_NE(layer(), nullptr) << "the locked button does not close";
        }
    }
    tapNode(part("close"));
    EXPECT_EQ(layer(), nullptr);
}

TEST_F(PromoScreenTest, TappingThePictureWhileLockedFollowsTheLinkAndCloses) {
    showPromotion(game(), showFor({{"locktime_paid", 3}, {"style", "big"}}));
    hg.wait(1000);
    tapNode(part("image"));
    EXPECT_EQ(layer(), nullptr);
    EXPECT_EQ(opened(), std::vector<std::string>{"https://example.test/promo"});
    for (const char* e :
         {"promo_promo_link", "promo_promo_link_style_big", "promo_promo_link_id_summer"})
        EXPECT_EQ(count(e), 1) << e;
    // The countdown went with the layer; nothing runs on a removed promotion.
    hg.wait(3000);
}

TEST_F(PromoScreenTest, AStyleOrIdWithANewlineOrTabForgesNoRecordInTheEventLog) {
    const auto log = hg.documents() / "events.log";
    // Swapped in before the show, so that the events of both the show and the tap reach the file
    // read below.
    game().services.analytics = createFileAnalytics(log.string());
    const std::string id = "summer\npush_succesfulRegistration\tforged";
    auto show = promoShowFor(
        game(),
        {{"style", "big\nfb_login_success_mainmenu"}, {"link_en", "https://example.test/promo"}},
        id, file);
    ASSERT_TRUE(show);
    showPromotion(game(), *show);
    hg.wait(600);
    tapNode(part("image"));
    const std::string written = readWholeFile(log).value_or("");
    // The added newline lets the first pattern match at the very start of the log too, where no
    // line end comes before it.
    for (const char* forged : {"\nfb_login_success_mainmenu\n", "\npush_succesfulRegistration"})
        EXPECT_EQ(("\n" + written).find(forged), std::string::npos) << written;
    EXPECT_EQ(written.find('\t'), std::string::npos) << written;
    // The id must survive as one record, with its newline written as %0A and its tab as %09.
    EXPECT_NE(written.find("promo_promo_link_id_summer%0Apush_succesfulRegistration%09forged\n"),
              std::string::npos)
        << written;
}

TEST_F(PromoScreenTest, TheRewardIsPaidTwoSecondsAfterTheTap) {
    const long before = reveals();
    showPromotion(game(), showFor({{"coins", 3}, {"style", "big"}}));
    hg.wait(600);
    tapNode(part("image"));
    // The tap closes the layer at once, so the payment has to outlive it: nothing at 1999 ms,
    // three hints at 2000 ms.
    hg.wait(1999);
    EXPECT_EQ(reveals(), before);
    hg.wait(1);
    EXPECT_EQ(reveals(), before + 3);
    const auto& played = hg.sounds().played();
    EXPECT_EQ(std::count_if(played.begin(), played.end(),
                            [](const auto& p) { return p.path == "sound/ka_ching.mp3"; }),
              1);
}

TEST_F(PromoScreenTest, RewardsThatAreNotWholeNumbersFromOneTo1000AreIgnored) {
    for (const Json& coins :
         {Json(0), Json(-3), Json(1001), Json(2.5), Json("3 coins"), Json(true), Json(1e300)}) {
        SCOPED_TRACE(coins.dump());
        // A bad reward drops the reward and not the promotion: showFor() still expects a usable
        // show.
        EXPECT_FALSE(showFor({{"coins", coins}}).reward.has_value());
    }
    // The upper limit is included, and a whole number written as text counts.
    EXPECT_EQ(showFor({{"coins", "1000"}}).reward, 1000);
}

TEST_F(PromoScreenTest, ALinkOfNoneOnlyClosesAndPaysNothing) {
    const long before = reveals();
    showPromotion(game(), showFor({{"coins", 3}, {"style", "big"}, {"link_en", "none"}}));
    hg.wait(600);
    tapNode(part("image"));
    // 2500 ms reaches past the two-second delay, so a late payment would show up here.
    hg.wait(2500);
    EXPECT_EQ(layer(), nullptr);
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(reveals(), before);
}

TEST_F(PromoScreenTest, ARecordWithoutALinkOrAPictureIsNotShown) {
    EXPECT_FALSE(promoShowFor(game(), Json{{"link_de", "https://x.test"}}, "", file));
    std::filesystem::remove(file);
    // promoShowFor() still succeeds with the picture gone; it is showPromotion() that gives back
    // an expired pointer and reports no show.
    EXPECT_FALSE(showPromotion(game(), showFor(Json::object())).lock());
    EXPECT_EQ(count("promo_promo_show"), 0);
}

}  // namespace
}  // namespace kb::test
