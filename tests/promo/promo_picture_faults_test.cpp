// The promotion's picture against every network fault: a new promotion whose picture cannot be
// fetched is not shown, the picture of the last promotion stays byte for byte, and the disk is
// left exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers/dir_snapshot.h"
#include "helpers/fault_game.h"
#include "promo/promotions.h"

namespace kb {
namespace {

class PromoPictureFaults : public test::FaultGameTest {
  protected:
    long count(const std::string& event) {
        const auto& e = game().services.analytics->events;
        return std::count(e.begin(), e.end(), event);
    }
    int promoLayers() {
        int n = 0;
        for (auto& c : headless().runtime().stage().root().children())
            if (c->name == "promo" && !c->isRemoved()) ++n;
        return n;
    }
};

TEST_P(PromoPictureFaults, ANewPromotionIsNotShownAndTheOldPictureStays) {
    const std::string old =
        readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_promo/closeplate.png")
            .value_or("");
    ASSERT_FALSE(old.empty());
    start([&](Game& g) { ASSERT_TRUE(writeFileAtomically(promoImagePath(g), old)); });
    auto promotions = std::make_shared<Promotions>(game());
    const nlohmann::json doc = {{"date", "new"},
                                {"promopairs", {{game().options.tables().quorvelID, "summer"}}},
                                {"promotions",
                                 {{"summer",
                                   {{"image_en", faults().url(fault(), "/promo/summer.png")},
                                    {"link_en", "https://example.test/summer"},
                                    {"current", "summer"}}}}}};
    const auto before = testing::snapshotDir(gameRoot());
    promotions->onNewDocument(doc);
    ASSERT_TRUE(settle()) << "the picture download never ended";

    EXPECT_EQ(count("promodebug_imagedownload_failed"), 1);
    EXPECT_EQ(count("promo_promo_show_id_summer"), 0);
    EXPECT_EQ(promoLayers(), 0) << "nothing is shown over the game";
    EXPECT_FALSE(promotions->promoImageIsShown());
    EXPECT_EQ(readWholeFile(promoImagePath(game())), old);
    EXPECT_EQ(testing::dirChanges(before, testing::snapshotDir(gameRoot())),
              std::vector<std::string>{});
    EXPECT_EQ(askedFor("/promo/summer.png").size(), hostTakesRequests() ? 1u : 0u);

    // The game plays on, and the next check finds nothing due.
    promotions->repeatCheck();
    headless().wait(1000);
    EXPECT_EQ(promoLayers(), 0);
    EXPECT_EQ(readWholeFile(promoImagePath(game())), old);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, PromoPictureFaults,
                         ::testing::ValuesIn(testing::allNetFaults()), test::faultRowName);

}  // namespace
}  // namespace kb
