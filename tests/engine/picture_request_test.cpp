// Pictures from outside, asked for and told when they are there: checked by their header,
// decoded once off the frame, scaled to twice their drawn size, and kept for showing.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/resources.h"
#include "helpers/headless_game.h"
#include "helpers/picture_bombs.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

class PictureRequestTest : public ::testing::Test {
  protected:
    PictureRequestTest() : hg(options()) {}
    static test::HeadlessOptions options() {
        test::HeadlessOptions o;
        o.start = false;
        return o;
    }
    Resources& res() { return hg.game().res(); }
    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = hg.documents() / name;
        EXPECT_TRUE(writeFileAtomically(path, bytes));
        return path.string();
    }
    struct Answer {
        std::optional<TextureInfo> picture;
        std::string why;
    };
    // Asks for `path` drawn at `points` × `points` and polls (real time passing for the decoding
    // thread) until the answer is in; nothing when none came within ten seconds.
    std::optional<Answer> ask(const std::string& path, double points) {
        std::optional<Answer> answer;
        PictureCall call = res().requestPicture(
            {path, "", points, points}, [&](std::optional<TextureInfo> p, const std::string& why) {
                answer = Answer{p, why};
            });
        EXPECT_FALSE(answer) << "the answer never comes inside the call";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answer && std::chrono::steady_clock::now() < end) {
            res().pollPictures();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(res().pendingPictures(), 0u);
        return answer;
    }
    test::HeadlessGame hg;
};

TEST_F(PictureRequestTest, AFriendsLargePictureShowsScaledToTwiceItsDrawnSize) {
    const std::string path = file("720.png", testing::blackPng(720, 720));
    const auto answer = ask(path, 50);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->picture) << answer->why;
    // 50 points at 2 pixels a point, twice over.
    EXPECT_EQ(answer->picture->pixelW, 200);
    EXPECT_EQ(answer->picture->pixelH, 200);

    // Shown from what was decoded: no second decode to check, none to show.
    const uint64_t decodes = res().imageDecodeCount();
    ASSERT_TRUE(res().cachedImage(path));
    EXPECT_EQ(res().cachedImage(path)->id, answer->picture->id);
    EXPECT_EQ(res().image(path)->id, answer->picture->id);
    EXPECT_TRUE(res().imageExists(path));
    const auto again = ask(path, 50);
    ASSERT_TRUE(again && again->picture);
    EXPECT_EQ(again->picture->id, answer->picture->id);
    EXPECT_EQ(res().imageDecodeCount(), decodes);

    // A JPEG is scaled while it is decoded too.
    const auto photo =
        ask((hg.game().paths.assets / "content/arcade/animals_bear_1.jpg").string(), 25);
    ASSERT_TRUE(photo && photo->picture) << (photo ? photo->why : "");
    EXPECT_EQ(photo->picture->pixelW, 100);
}

TEST_F(PictureRequestTest, PictureBombsAreRefusedByTheirHeaderWithoutDecoding) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    const std::vector<Row> rows = {
        {"30000.png", testing::blackPng(30000, 30000)},
        {"16000.png", testing::blackPng(16000, 16000)},
        {"8000.png", testing::blackPng(8000, 8000)},
        {"30000.jpg", testing::jpegHeader(30000, 30000)},
        {"page.png", "<html>not a picture</html>"},
        {"cut.png", testing::blackPng(720, 720).substr(0, 60)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = file(row.name, row.bytes);
        const auto answer = ask(path, 50);
        ASSERT_TRUE(answer) << "a refusal is an answer too";
        EXPECT_FALSE(answer->picture);
        EXPECT_FALSE(answer->why.empty());
        EXPECT_FALSE(res().cachedImage(path));
        // The frame's own way to a picture is guarded the same way.
        EXPECT_FALSE(res().image(path));
    }
}

TEST_F(PictureRequestTest, ACancelledRequestIsNeverAnswered) {
    const std::string path = file("720.png", testing::blackPng(720, 720));
    bool answered = false;
    {
        PictureCall call = res().requestPicture(
            {path, "", 50, 50},
            [&](std::optional<TextureInfo>, const std::string&) { answered = true; });
        EXPECT_TRUE(call.pending());
        EXPECT_EQ(res().pendingPictures(), 1u);
    }
    EXPECT_EQ(res().pendingPictures(), 0u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end) res().pollPictures();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace kb
