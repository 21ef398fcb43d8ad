// The more-games carousel's icons against every network fault: the carousel is built from the
// stored document, a row whose icon cannot be fetched shows its empty frame, an icon on the
// device is neither fetched nor touched, and the disk is left exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "helpers/dir_snapshot.h"
#include "helpers/fault_game.h"
#include "menus/main_group.h"
#include "menus/menu_test_support.h"
#include "promo/carousel_row.h"

namespace kb {
namespace {

using test::findIn;
using test::findShown;

class CarouselIconFaults : public test::FaultGameTest {
  protected:
    Node* row(const std::string& id) { return findShown(headless(), "carousel.row." + id); }
    // The image a row shows as its icon, "(none)" for the empty frame.
    std::string iconOf(const std::string& id) {
        Node* r = row(id);
        if (!r) return "(no row)";
        Node* icon = findIn(*r, "icon");
        return icon ? icon->imagePath : "(none)";
    }
    long iconFailures() {
        const auto& e = game().services.analytics->events;
        return std::count(e.begin(), e.end(), "morecarouseldebug_error_couldNotGetIcon");
    }
};

TEST_P(CarouselIconFaults, RowsKeepTheirEmptyFrameAndTheIconsOnDiskStay) {
    const std::string icon = goodPicture();
    const std::string damaged = "an icon cut short by a killed download";
    auto iconUrl = [&](const std::string& id) {
        return faults().url(fault(), "/icons/" + id + ".png");
    };
    // The stored document of an earlier run: the check for a new one meets the fault too, so
    // this is the one in force. "fresh" has no icon yet, "damaged" one that does not decode,
    // "kept" a good one.
    const std::string stored = R"({"date": "old", "order": ["fresh", "damaged", "kept"],
        "apps": {"fresh": {"name_en": "Fresh", "image": ")" +
                               iconUrl("fresh") + R"("},
                 "damaged": {"name_en": "Damaged", "image": ")" +
                               iconUrl("damaged") + R"("},
                 "kept": {"name_en": "Kept", "image": ")" +
                               iconUrl("kept") + R"("}}})";
    start([&](Game& g) {
        ASSERT_TRUE(writeFileAtomically(g.paths.documents / "mc.cfg", stored));
        std::filesystem::create_directories(carouselIconDir(g));
        ASSERT_TRUE(writeFileAtomically(carouselIconPath(g, "damaged"), damaged));
        ASSERT_TRUE(writeFileAtomically(carouselIconPath(g, "kept"), icon));
    });
    auto expectRows = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(iconOf("fresh"), "(none)");
        EXPECT_EQ(iconOf("damaged"), "(none)") << "an icon that does not decode is never shown";
        EXPECT_EQ(iconOf("kept"), carouselIconPath(game(), "kept").string());
        EXPECT_FALSE(std::filesystem::exists(carouselIconPath(game(), "fresh")));
        EXPECT_EQ(readWholeFile(carouselIconPath(game(), "damaged")), damaged);
        EXPECT_EQ(readWholeFile(carouselIconPath(game(), "kept")), icon);
        EXPECT_EQ(iconFailures(), 2);
    };
    expectRows("the main menu of the start-up");
    EXPECT_EQ(readWholeFile(game().paths.documents / "mc.cfg"), stored);

    // A menu built again asks again for what is missing, and changes nothing on disk.
    game().services.analytics->events.clear();
    const auto before = testing::snapshotDir(gameRoot());
    reCreateMainMenu(game());
    ASSERT_TRUE(settle()) << "an icon download never ended";
    expectRows("a menu built again");
    EXPECT_EQ(testing::dirChanges(before, testing::snapshotDir(gameRoot())),
              std::vector<std::string>{});
    const size_t tried = hostTakesRequests() ? 2 : 0;  // once per menu
    EXPECT_EQ(askedFor("/icons/fresh.png").size(), tried);
    EXPECT_EQ(askedFor("/icons/damaged.png").size(), tried);
    EXPECT_TRUE(askedFor("/icons/kept.png").empty());
    headless().wait(1000);
    EXPECT_NE(row("fresh"), nullptr) << "the game plays on";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, CarouselIconFaults,
                         ::testing::ValuesIn(testing::allNetFaults()), test::faultRowName);

}  // namespace
}  // namespace kb
