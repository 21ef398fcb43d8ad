#include "tools/picture_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kb {
namespace {

// A 480 x 480 picture: a soft gradient (what the backgrounds are) with `draw` on top.
template <typename Draw>
GreyPixels picture(Draw draw) {
    GreyPixels p{480, 480, std::vector<float>(480 * 480)};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 480; ++x)
            p.grey[static_cast<std::size_t>(y) * 480 + x] =
                static_cast<float>(120 + 0.1 * x + 0.05 * y + draw(x, y));
    return p;
}

// Two different "drawings", as functions of a place inside their square (0..1 on each side).
double rings(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.45);
    return r < 0.45 ? 60 * std::sin(r * 40) + 40 * (u > 0.6 && v < 0.3) : 0;
}
double blocks(double u, double v) {
    return (u > 0.1 && u < 0.9 && v > 0.15 && v < 0.85)
               ? 50 * (((int)(u * 5) + (int)(v * 3)) % 2) - 25 * (v > 0.5)
               : 0;
}

// `shape` drawn in the square (x0, y0, size).
template <typename Shape>
auto drawnAt(Shape shape, int x0, int y0, int size) {
    return [=](int x, int y) {
        if (x < x0 || y < y0 || x >= x0 + size || y >= y0 + size) return 0.0;
        return shape((x - x0 + 0.5) / size, (y - y0 + 0.5) / size);
    };
}

TEST(DrawingRepeat, FindsPictureOnesSubjectInTheCornerAndNothingInAnUnrelatedPicture) {
    const PixelBox subject{76, 84, 328};
    const GreyPixels one = picture(drawnAt(rings, 76, 84, 328));
    // The scene: another subject up left, picture 1's drawing small in the lower right corner.
    const GreyPixels repeat = picture([](int x, int y) {
        return drawnAt(blocks, 42, 58, 296)(x, y) + drawnAt(rings, 254, 254, 196)(x, y);
    });
    const GreyPixels unrelated = picture(drawnAt(blocks, 76, 84, 328));
    const GreyPixels empty = picture([](int, int) { return 0.0; });

    EXPECT_GT(drawingRepeatScore(one, subject, repeat), 0.8);
    EXPECT_LT(drawingRepeatScore(one, subject, unrelated), kDrawingRepeatThreshold);
    EXPECT_LT(drawingRepeatScore(one, subject, empty), kDrawingRepeatThreshold);
    // A subject area outside the picture, or a second picture too small to hold the corner
    // object, compares nothing.
    EXPECT_EQ(drawingRepeatScore(one, {300, 300, 328}, repeat), 0);
    EXPECT_EQ(drawingRepeatScore(one, subject, GreyPixels{100, 100, std::vector<float>(100 * 100)}),
              0);
}

TEST(GlyphSubjects, FaceFrontFullAndEmptyAreOneThingKindsAreNot) {
    const GlyphFamilies families = {{"crescent-moon", "moon"}, {"full-moon", "moon"}};
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : std::vector<Case>{
             {"tiger", "tiger-face", true},
             {"taxi", "oncoming-taxi", true},
             {"hourglass-done", "hourglass-not-done", true},
             {"battery", "low-battery", true},
             {"umbrella", "closed-umbrella", true},
             {"person-golfing-default", "woman-golfing", true},
             {"old-man", "old-woman", true},
             {"crescent-moon", "full-moon", true},  // only by the family table
             {"bread", "baguette-bread", false},    // two kinds of bread
             {"red-apple", "green-apple", false},
             {"crescent-moon", "new-moon", false},  // not in the family
             {"mouse", "computer-mouse", false},
         })
        EXPECT_EQ(sameThing(c.a, c.b, families), c.same) << c.a << " / " << c.b;
}

TEST(PictureSourcesFile, ReadsGlyphsContextsAndSubjectAreasWithinLimits) {
    std::string error;
    const auto sources = parsePictureSources(R"({"pictures": {
        "arcade_crab": [{"glyph": "crab", "subject": [76, 84, 328]},
                        {"glyph": "coral", "context": "crab", "subject": [42, 58, 296]}],
        "arcade_odd": [{"glyph": 7, "subject": [1, 2]}, {"context": "x", "subject": [-1, 0, 5]}]}})",
                                             error);
    ASSERT_TRUE(sources) << error;
    const auto& crab = sources->at("arcade_crab");
    ASSERT_EQ(crab.size(), 2u);
    EXPECT_EQ(glyphsOf(crab[1]), (std::set<std::string>{"coral", "crab"}));
    ASSERT_TRUE(crab[1].subject);
    EXPECT_EQ(crab[1].subject->x, 42);
    EXPECT_EQ(crab[1].subject->size, 296);
    // A glyph that is no text is empty; a subject that is not three whole numbers in range is none.
    const auto& odd = sources->at("arcade_odd");
    EXPECT_EQ(odd[0].glyph, "");
    EXPECT_FALSE(odd[0].subject);
    EXPECT_FALSE(odd[1].subject);

    for (const std::string& bad : {std::string("{\"pictures\": ["), std::string("[]"),
                                   std::string("{\"pictures\": {\"k\": [{}, {}, {}, {}, {}]}}"),
                                   std::string(1 << 20, ' ') + "{}"}) {
        error.clear();
        EXPECT_FALSE(parsePictureSources(bad, error)) << bad.substr(0, 40);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kb
