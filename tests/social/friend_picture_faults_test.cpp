// Friends' pictures against every network fault: the friends' scores screen still opens, a
// friend whose picture could not be fetched gets the stand-by image, a picture already on the
// device is neither fetched nor touched, and the disk is left exactly as it was.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/seams.h"
#include "helpers/dir_snapshot.h"
#include "helpers/fault_game.h"
#include "menus/menu_test_support.h"
#include "social/fb_helper.h"
#include "social/friend_pictures.h"
#include "social/friends_scores.h"

namespace kb {
namespace {

using test::findIn;
using test::findShown;

class FriendPictureFaults : public test::FaultGameTest {
  protected:
    std::filesystem::path picture(const std::string& id) {
        return game().paths.temporary / (id + ".jpg");
    }
    FriendsScores* screen() {
        return dynamic_cast<FriendsScores*>(findShown(headless(), "friendsscores"));
    }
    // The image the row of list position `n` (1-based) shows as its picture.
    std::string pictureOfRow(int n) {
        Node* row = findShown(headless(), "friendsscores.row." + std::to_string(n));
        Node* pic = row ? findIn(*row, "picture") : nullptr;
        return pic ? pic->imagePath : "(no picture)";
    }
};

TEST_P(FriendPictureFaults, TheScreenOpensWithStandInsAndThePicturesOnDiskStay) {
    const std::string jpeg = readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) /
                                           "content/arcade/animals_bear_1.jpg")
                                 .value_or("");
    ASSERT_FALSE(jpeg.empty());
    start();
    auto fb = std::dynamic_pointer_cast<FbHelper>(game().fbHelper);
    ASSERT_TRUE(fb);
    fb->login("test", nullptr);
    headless().wait(20);
    headless().social().grantLogin();
    headless().wait(50);
    ASSERT_TRUE(fb->logged());

    // 201 has no picture yet; 202's is damaged from an earlier run, so it is fetched again;
    // 203's is good and is never fetched again.
    ASSERT_TRUE(writeFileAtomically(picture("202"), "a damaged picture"));
    ASSERT_TRUE(writeFileAtomically(picture("203"), jpeg));
    const auto before = testing::snapshotDir(gameRoot());
    headless().social().answer(game().options.tables().fbAppID + "/scores", R"({"data":[
        {"user":{"id":"201","name":"Ada"},"score":30},
        {"user":{"id":"202","name":"Bo"},"score":20},
        {"user":{"id":"203","name":"Cy"},"score":10}]})");
    getUsersFriendsList(game(), "bar");
    ASSERT_TRUE(settleUntil([&] { return screen() != nullptr; }))
        << "no screen: a picture download never ended or a failed one never counted as done";
    headless().wait(300);

    EXPECT_EQ(screen()->rows, 3);
    EXPECT_EQ(pictureOfRow(1), "images/emptyfb.png");
    EXPECT_EQ(pictureOfRow(2), "images/emptyfb.png") << "a damaged picture is never shown";
    EXPECT_EQ(pictureOfRow(3), picture("203").string());
    EXPECT_EQ(testing::dirChanges(before, testing::snapshotDir(gameRoot())),
              std::vector<std::string>{});
    const size_t tried = hostTakesRequests() ? 1 : 0;
    EXPECT_EQ(askedFor("/201/picture").size(), tried);
    EXPECT_EQ(askedFor("/202/picture").size(), tried);
    EXPECT_TRUE(askedFor("/203/").empty());

    // The game plays on: the screen closes and opens again, asking only for what is missing.
    ASSERT_TRUE(test::tapNamed(headless(), "topbar.close"));
    headless().wait(300);
    EXPECT_EQ(screen(), nullptr);
    getUsersFriendsList(game(), "bar");
    ASSERT_TRUE(settleUntil([&] { return screen() != nullptr; }));
    EXPECT_EQ(pictureOfRow(1), "images/emptyfb.png");
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FriendPictureFaults,
                         ::testing::ValuesIn(testing::allNetFaults()), test::faultRowName);

}  // namespace
}  // namespace kb
