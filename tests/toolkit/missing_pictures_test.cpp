/*
 * Builds a headless game over an empty temporary asset directory, puts toolkit widgets on its
 * stage and checks that they come up with their fallbacks. The fixture makes the runtime first and
 * then the game from it, and the tests move time forward through a virtual clock. Whether a widget
 * has ended is read from weak NodeRef handles, so a test must let go of its own owning pointers
 * before it waits.
 */
#include <gtest/gtest.h>

#include <memory>

#include "content/lang.h"
#include "core/game.h"
#include "engine/runtime.h"
#include "frame/script_runner.h"
#include "helpers/headless_game.h"
#include "toolkit/buttons.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/purchase_popup.h"
#include "toolkit/sparkles.h"

namespace kb {
namespace {

// A game whose asset directory holds no pictures at all, as a damaged or partial install would
// leave it: every widget must still build, take its fallback and run to its end.
class MissingPicturesTest : public ::testing::Test {
  protected:
    MissingPicturesTest() {
        RuntimeConfig rc;
        rc.headless = true;
        rc.assetDir = emptyAssets_.path().string();
        rt_ = Runtime::create(rc);
        game_ = createGame(*rt_);
        Game& g = *game_;
        // The game keeps an asset path beside the runtime's, so both are set to the same empty
        // directory.
        g.paths.assets = emptyAssets_.path();
        g.services.analytics = createFileAnalytics("");
        g.device = computeDeviceProfile(g.deviceInfo, 320, 568);
        g.lang = std::make_shared<Lang>();
        g.lang->languages["en"] = {{"purchased_bomb", "new bombs"}, {"loading", "Loading"}};
    }
    ~MissingPicturesTest() override {
        // The game was created from *rt_, so it must go before the runtime. The temporary
        // directory is declared ahead of both and is therefore destroyed last.
        game_.reset();
        rt_.reset();
    }
    Game& game() { return *game_; }
    Node& root() { return rt_->stage().root(); }
    void wait(double ms) { advanceVirtual(*game_, ms); }

    // Searches direct children only. The pointers are borrowed and stay valid only while the nodes
    // live.
    static std::vector<Node*> named(Node& group, const std::string& name) {
        std::vector<Node*> out;
        for (const auto& c : group.children())
            if (c->name == name) out.push_back(c.get());
        return out;
    }
    // Every spark is a drawn circle of the given radius.
    static void expectCircles(Node& group, double radius, std::size_t count) {
        const auto sparks = named(group, "spark");
        EXPECT_EQ(sparks.size(), count);
        for (Node* s : sparks) {
            EXPECT_EQ(s->kind(), Node::Kind::Circle);
            // The content width is the diameter, so radius 4 must give 8.
            EXPECT_DOUBLE_EQ(s->contentWidth, 2 * radius);
        }
    }

    test::TempDir emptyAssets_;
    std::unique_ptr<Runtime> rt_;
    std::unique_ptr<Game> game_;
};

TEST_F(MissingPicturesTest, SparklesFallBackToDrawnCirclesAndStillEnd) {
    NodePtr burst = createSparkePop(game(), SparkePopOptions{.amount = 4, .size = 4});
    root().insert(burst);
    expectCircles(*burst, 4, 4);

    NodePtr field = createSparkleGroup(game(), SparkleGroupOptions{.amount = 3});
    root().insert(field);
    // No size is passed here or for the swipe below, so radius 10 and radius 20 are the defaults.
    expectCircles(*field, 10, 3);

    NodePtr swipe = createSparkleSwipe(game(), SparkleSwipeOptions{.amount = 5});
    root().insert(swipe);
    expectCircles(*swipe, 20, 5);
    ASSERT_EQ(named(*swipe, "leader").size(), 1u);
    EXPECT_EQ(named(*swipe, "leader")[0]->kind(), Node::Kind::Circle);

    // The weak handles are taken before the owning pointers are reset. After that this test no
    // longer keeps either node alive, so expiry shows that the effect was released.
    NodeRef burstRef = burst, swipeRef = swipe;
    burst.reset(), swipe.reset();
    wait(2000);
    EXPECT_TRUE(burstRef.expired());
    EXPECT_TRUE(swipeRef.expired());
    field->removeSelf();
}

TEST_F(MissingPicturesTest, ButtonsPopupLoaderAndBadgeBuildWithoutTheirPictures) {
    int fired = 0;
    auto button =
        createNiceBtn(game(), NiceBtnOptions{.txt = "Play", .func = [&fired] { ++fired; }});
    root().insert(button);
    button->x = 160, button->y = 300;
    EXPECT_TRUE(button->icon.expired()) << "neither the icon nor the cancel icon exists";
    EXPECT_TRUE(button->arrow.expired());
    EXPECT_FALSE(button->caption.expired());
    rt_->stage().touch(TouchPhase::Began, 0, 160, 300);
    rt_->stage().touch(TouchPhase::Ended, 0, 160, 300);
    EXPECT_EQ(fired, 1);

    NodeRef popup = showPurchasePopup(game(), "bomb", 2);
    ASSERT_FALSE(popup.expired());
    // lock() gives a temporary owner that is gone after this statement; the raw pointers stay
    // usable because the popup is still alive until the wait below.
    const auto amounts = named(*popup.lock(), "amount");
    ASSERT_EQ(amounts.size(), 1u);
    auto* amount = dynamic_cast<TextNode*>(amounts[0]);
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), "2");

    loader::show(game());
    ASSERT_TRUE(loader::current(game()));
    EXPECT_TRUE(loader::current(game())->graphic.expired());

    NodePtr ping = createPingCirlce(game(), 4);
    EXPECT_EQ(ping->numChildren(), 1u) << "only the count remains";

    // Nothing here closes the popup or the loader, so this one wait has to outlast both.
    wait(20100);
    EXPECT_TRUE(popup.expired());
    EXPECT_EQ(loader::current(game()), nullptr);
}

}  // namespace
}  // namespace kb
