#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "helpers/play_fixture.h"
#include "play/photo_frames.h"

namespace kb::test {
namespace {

// Stands in for the browser page's fetcher: each path is where the test puts it.
class ScriptedLateAssets : public LateAssets {
  public:
    State state(const std::string& path) override {
        auto it = states.find(path);
        return it == states.end() ? State::here : it->second;
    }
    void want(const std::vector<std::string>& paths) override { asked.push_back(paths); }
    std::map<std::string, State> states;
    std::vector<std::vector<std::string>> asked;
};

class LatePhotosTest : public PlayFixture {
  protected:
    LatePhotosTest() { game().services.lateAssets = late_; }

    // The photo child of frame `n`: its name and, for a picture, its file.
    std::pair<std::string, std::string> photo(int n) {
        for (auto& c : screen().children())
            if (c->name == "photo" + std::to_string(n))
                for (auto& cc : c->children())
                    if (cc->name == "photoimage" || cc->name == "photowaiting")
                        return {cc->name, cc->imagePath};
        return {};
    }
    bool spinning(int n) {
        for (auto& c : screen().children())
            if (c->name == "photo" + std::to_string(n))
                for (auto& cc : c->children())
                    for (auto& s : cc->children())
                        if (s->name == "photospinner") return true;
        return false;
    }

    std::shared_ptr<ScriptedLateAssets> late_ = std::make_shared<ScriptedLateAssets>();
    const std::string own1 = "content/arcade/arcade_appletree_1.jpg";
    const std::string own2 = "content/arcade/arcade_appletree_2.jpg";
};

TEST_F(LatePhotosTest, APhotoOnItsWayShowsAnEmptyFrameThenThePhotoOrTheStockOne) {
    late_->states[own1] = LateAssets::State::coming;
    late_->states[own2] = LateAssets::State::coming;
    show("apple");
    EXPECT_EQ(photo(1).first, "photowaiting");
    EXPECT_TRUE(spinning(1));
    EXPECT_EQ(photo(2).first, "photowaiting");
    headless().wait(1000);
    EXPECT_EQ(photo(1).first, "photowaiting") << "still on its way";

    // One arrives, the other cannot be fetched: each frame settles on its own.
    late_->states[own1] = LateAssets::State::here;
    late_->states[own2] = LateAssets::State::missing;
    ASSERT_TRUE(headless().waitSettled(200));
    EXPECT_EQ(photo(1), std::make_pair(std::string("photoimage"), own1));
    EXPECT_EQ(photo(2), std::make_pair(std::string("photoimage"), fallbackPhotoPath(2)));
    // The photo went where the waiting one was: under the credit panel, which is last.
    for (auto& c : screen().children()) {
        if (c->name == "photo1") {
            EXPECT_EQ(c->children().back()->name, "creditpanel");
        }
    }

    // Settled frames look no more: a later change of mind shows nothing new.
    late_->states[own2] = LateAssets::State::here;
    headless().wait(500);
    EXPECT_EQ(photo(2).second, fallbackPhotoPath(2));
}

TEST_F(LatePhotosTest, APhotoThatCouldNotBeFetchedShowsTheStockPhotoAtOnce) {
    late_->states[own1] = LateAssets::State::missing;
    show("apple");
    EXPECT_EQ(photo(1), std::make_pair(std::string("photoimage"), fallbackPhotoPath(1)));
    // The one on the disk is decoded off the frame and shows with the answer.
    EXPECT_EQ(photo(2).first, "photowaiting");
    ASSERT_TRUE(headless().settleNetwork());
    EXPECT_EQ(photo(2), std::make_pair(std::string("photoimage"), own2));
}

TEST_F(LatePhotosTest, AScreenGoneBeforeItsPhotoArrivesLooksNoMore) {
    late_->states[own1] = LateAssets::State::coming;
    show("apple");
    screen().removeSelf();
    late_->states[own1] = LateAssets::State::here;
    headless().wait(500);
    EXPECT_EQ(photo(1).first, "photowaiting");
}

TEST_F(LatePhotosTest, APhotoDecodedBeforeShowsAtOnce) {
    show("apple");
    ASSERT_TRUE(headless().settleNetwork());
    ASSERT_EQ(photo(1).second, own1);
    EXPECT_EQ(game().res().pendingPictures(), 0u);

    // The same puzzle again: its photos are decoded already.
    screen().removeSelf();
    show("apple");
    EXPECT_EQ(photo(1), std::make_pair(std::string("photoimage"), own1));
    EXPECT_EQ(photo(2), std::make_pair(std::string("photoimage"), own2));
    EXPECT_EQ(game().res().pendingPictures(), 0u) << "nothing asked for again";
}

TEST_F(LatePhotosTest, TheScreenAsksForItsPhotosAndTheNextTwoPuzzlesFirst) {
    const auto& keys = game().catalogue->contentMaster.at("arcade");
    ASSERT_GE(keys.size(), 4u);
    late_->asked.clear();
    show("apple", 2);
    ASSERT_FALSE(late_->asked.empty());
    const std::vector<std::string> expected = {
        photoPath("arcade", keys[1], 1), photoPath("arcade", keys[1], 2),
        photoPath("arcade", keys[2], 1), photoPath("arcade", keys[2], 2),
        photoPath("arcade", keys[3], 1), photoPath("arcade", keys[3], 2)};
    EXPECT_EQ(late_->asked.back(), expected);

    // At the category's end only what is there is asked for.
    late_->asked.clear();
    wantPhotosFrom(game(), "arcade", static_cast<int>(keys.size()), 3);
    ASSERT_EQ(late_->asked.size(), 1u);
    EXPECT_EQ(late_->asked[0].size(), 2u);
    for (int bad : {0, -5, static_cast<int>(keys.size()) + 1}) {
        late_->asked.clear();
        wantPhotosFrom(game(), "arcade", bad, 3);
        wantPhotosFrom(game(), "nosuchcategory", 1, 3);
        EXPECT_TRUE(late_->asked.empty()) << bad;
    }
}

}  // namespace
}  // namespace kb::test
