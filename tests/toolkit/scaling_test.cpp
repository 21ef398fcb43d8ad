/*
 * Checks the helpers that shrink display objects to a limit and the one that centres them on the
 * screen. The scaling tests build detached nodes and need no game, while the alignment test takes
 * its game from the toolkit fixture. Scaling works per axis in scaleToBox, but from the width
 * alone in scaleToUniformBox.
 */
#include "toolkit/scaling.h"

#include <gtest/gtest.h>

#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

TEST(ScaleToBox, SqueezesEachDimensionOnItsOwn) {
    struct Case {
        double w, h;
        // An empty optional means that the axis has no limit and keeps its size.
        std::optional<double> maxW, maxH;
        double wantW, wantH;
    };
    const std::vector<Case> cases = {
        {100, 50, 80, 40, 80, 40},                       // both too big, aspect not kept
        {100, 50, 80, std::nullopt, 80, 50},             // no height limit
        {100, 50, std::nullopt, 20, 100, 20},            // no width limit
        {100, 50, 200, 200, 100, 50},                    // fits: unchanged, never enlarged
        {100, 50, 100, 50, 100, 50},                     // exactly at the limits
        {100, 50, std::nullopt, std::nullopt, 100, 50},  // no limits at all
    };
    for (const auto& c : cases) {
        NodePtr r = newRect(nullptr, 0, 0, c.w, c.h);
        scaleToBox(r.get(), c.maxW, c.maxH);
        EXPECT_DOUBLE_EQ(r->width(), c.wantW) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(r->height(), c.wantH) << c.w << "x" << c.h;
    }
    scaleToBox(nullptr, 10, 10);  // an absent object is left alone
}

TEST(ScaleToBox, MeasuresGroupsByTheirChildren) {
    NodePtr g = newGroup();
    newRect(g.get(), 0, 0, 100, 20);
    newRect(g.get(), 100, 40, 100, 20);  // bounds -50..150 × -10..50
    // The bounds measure 200 by 60, so limits of 100 and 30 halve both axes. The scale lands on
    // the group itself.
    scaleToBox(g.get(), 100, 30);
    EXPECT_DOUBLE_EQ(g->xScale, 0.5);
    EXPECT_DOUBLE_EQ(g->yScale, 0.5);
    EXPECT_DOUBLE_EQ(displayedSize(*g).x, 100);
}

TEST(ScaleToUniformBox, ShrinksWideObjectsUniformly) {
    struct Case {
        double w, h, maxW, wantXScale, wantYScale;
    };
    // The factor is the limit divided by the width, 100 / 200 = 0.5, and is applied to the height
    // too.
    const std::vector<Case> cases = {
        {200, 50, 100, 0.5, 0.5},
        {100, 50, 100, 1, 1},
        {50, 500, 100, 1, 1},  // tall but narrow: untouched
    };
    for (const auto& c : cases) {
        NodePtr r = newRect(nullptr, 0, 0, c.w, c.h);
        scaleToUniformBox(r.get(), c.maxW);
        EXPECT_DOUBLE_EQ(r->xScale, c.wantXScale) << c.w << " into " << c.maxW;
        EXPECT_DOUBLE_EQ(r->yScale, c.wantYScale) << c.w << " into " << c.maxW;
    }
    scaleToUniformBox(nullptr, 10);
}

class AlignObjTest : public test::ToolkitTest {};

TEST_F(AlignObjTest, CentresOnlyTheAxesAsked) {
    NodePtr r = newRect(nullptr, 5, 7, 10, 10);
    // 160 is half of a 320 wide screen, and y keeps its 7 because that axis was not asked for.
    alignObj(game(), r.get(), true, false);
    EXPECT_DOUBLE_EQ(r->x, 160);
    EXPECT_DOUBLE_EQ(r->y, 7);
    // Without flags both axes are centred, so y moves to 284, half of 568.
    alignObj(game(), r.get());
    EXPECT_DOUBLE_EQ(r->y, 284);
}

}  // namespace
}  // namespace kb
