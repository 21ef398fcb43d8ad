// A right and a wrong answer differ in shape as well as colour (a tick, a cross and a shake),
// and their colours stay apart for players with the common colour-vision deficiencies.

#include <gtest/gtest.h>

#include <map>

#include "helpers/colour_vision.h"
#include "helpers/play_fixture.h"

namespace kb::test {
namespace {

class FeedbackShapeTest : public PlayFixture {
  protected:
    Node* feedbackMark() {
        for (auto& c : screen().children())
            if (c->name == "feedbackword")
                for (const char* name : {"feedbackmark.right", "feedbackmark.wrong"})
                    if (Node* m = findIn(*c, name)) return m;
        return nullptr;
    }
    static Node* findIn(Node& n, const std::string& name) {
        if (n.name == name) return &n;
        for (auto& c : n.children())
            if (Node* f = findIn(*c, name)) return f;
        return nullptr;
    }
    // The row's x at each frame over `ms`.
    std::vector<double> rowXOver(double ms) {
        std::vector<double> xs;
        for (double t = 0; t < ms; t += 1000.0 / 60) {
            headless().wait(1000.0 / 60);
            xs.push_back(row().x);
        }
        return xs;
    }
    // The colour most of the tile shows at `number` on the screenshot (its letter left aside).
    Rgb tileColour(const Shot& shot, int number) {
        const Rect b = row().position(number)->childTile.lock()->contentBounds();
        const double k = shot.w / game().stage().canvasWidth();
        std::map<uint32_t, int> counts;
        for (int y = static_cast<int>((b.y + b.h * 0.1) * k); y < (b.y + b.h * 0.3) * k; ++y)
            for (int x = static_cast<int>((b.x + b.w * 0.15) * k); x < (b.x + b.w * 0.85) * k; ++x)
                ++counts[shot.px[static_cast<size_t>(y * shot.w + x)] & 0xffffff];
        uint32_t best = 0;
        int n = -1;
        for (auto& [c, count] : counts)
            if (count > n) best = c, n = count;
        return Rgb{static_cast<double>(best >> 16), static_cast<double>((best >> 8) & 0xff),
                   static_cast<double>(best & 0xff)};
    }
};

TEST_F(FeedbackShapeTest, AWrongAnswerShowsACrossAndShakesTheRowBackToRest) {
    show("apple");
    const double rest = row().x;
    type("elppa");
    Node* mark = feedbackMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->name, "feedbackmark.wrong");
    const std::vector<double> xs = rowXOver(500);
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    EXPECT_LT(*lo, rest - 3);
    EXPECT_GT(*hi, rest + 3);
    EXPECT_DOUBLE_EQ(xs.back(), rest);
}

TEST_F(FeedbackShapeTest, ARightAnswerShowsATickAndTheRowStaysPut) {
    show("apple");
    const double rest = row().x;
    type("apple");
    Node* mark = feedbackMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->name, "feedbackmark.right");
    for (const double x : rowXOver(500)) EXPECT_DOUBLE_EQ(x, rest);
}

// Under reduced motion the wrong answer keeps its cross and its colour but the row stands
// still; the shake of a second wrong answer also starts from the rest position.
TEST_F(FeedbackShapeTest, ReducedMotionKeepsTheCrossWithoutTheShake) {
    game().options.reducedMotion = true;
    show("apple");
    const double rest = row().x;
    type("elppa");
    ASSERT_NE(feedbackMark(), nullptr);
    EXPECT_EQ(feedbackMark()->name, "feedbackmark.wrong");
    for (const double x : rowXOver(500)) EXPECT_DOUBLE_EQ(x, rest);
}

// On screenshots of both answers, simulated for protanopia, deuteranopia and tritanopia at
// full severity, the right and the wrong tiles differ by a CIEDE2000 ΔE of at least 20.
TEST_F(FeedbackShapeTest, RightAndWrongColoursStayApartUnderColourVisionDeficiencies) {
    auto colourOf = [this](const std::string& typed) {
        show("apple");
        type(typed);
        // The first tile is fully lit from 120 ms until the wave leaves it.
        headless().wait(150);
        const std::string path = (headless().documents() / ("wave_" + typed + ".png")).string();
        EXPECT_TRUE(game().rt.screenshot(path));
        const auto shot = Shot::load(path);
        EXPECT_TRUE(shot.has_value());
        const Rgb c = shot ? tileColour(*shot, 1) : Rgb{};
        screen_->removeSelf();
        headless().wait(0);
        return c;
    };
    const Rgb right = colourOf("apple");
    const Rgb wrong = colourOf("elppa");
    const struct {
        Vision vision;
        const char* name;
    } cases[] = {{Vision::protan, "protanopia"},
                 {Vision::deutan, "deuteranopia"},
                 {Vision::tritan, "tritanopia"}};
    for (const auto& c : cases) {
        const double d =
            deltaE2000(toLab(simulate(right, c.vision)), toLab(simulate(wrong, c.vision)));
        EXPECT_GE(d, 20) << c.name << ": right " << right.r << "," << right.g << "," << right.b
                         << " wrong " << wrong.r << "," << wrong.g << "," << wrong.b;
    }
}

// The colour difference itself, on the reference pairs of its authors' published test data.
TEST(ColourVisionHelpers, DeltaE2000MatchesThePublishedTestPairs) {
    const struct {
        Lab a, b;
        double expected;
    } pairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    };
    for (const auto& p : pairs) EXPECT_NEAR(deltaE2000(p.a, p.b), p.expected, 1e-4);
    // A grey seen by anyone stays a grey.
    for (const Vision v : {Vision::protan, Vision::deutan, Vision::tritan}) {
        const Rgb g = simulate(Rgb{128, 128, 128}, v);
        EXPECT_NEAR(g.r, 128, 1.5);
        EXPECT_NEAR(g.g, 128, 1.5);
        EXPECT_NEAR(g.b, 128, 1.5);
    }
}

}  // namespace
}  // namespace kb::test
