/*
 * Samples the easing curves to check their end points, the clamping of progress, and the shape
 * that sets each family apart.
 */
#include <gtest/gtest.h>

#include "engine/easing.h"

namespace kb {
namespace {

// Kept by hand: a new easing gets the end point checks only once it is added here.
const Easing kAll[] = {Easing::Linear,  Easing::InQuad,    Easing::OutQuad,    Easing::InOutQuad,
                       Easing::OutBack, Easing::OutBounce, Easing::OutElastic, Easing::OutExpo};

TEST(Easing, EveryEasingStartsAtZeroAndEndsAtOne) {
    for (Easing e : kAll) {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_DOUBLE_EQ(ease(e, 0.0), 0.0);
        EXPECT_DOUBLE_EQ(ease(e, 1.0), 1.0);
        // Out-of-range progress is clamped, so a late frame never overshoots the target.
        EXPECT_DOUBLE_EQ(ease(e, 1.5), 1.0);
        EXPECT_DOUBLE_EQ(ease(e, -0.5), 0.0);
    }
}

TEST(Easing, MonotonicEasingsNeverTurnBack) {
    for (Easing e :
         {Easing::Linear, Easing::InQuad, Easing::OutQuad, Easing::InOutQuad, Easing::OutExpo}) {
        SCOPED_TRACE(static_cast<int>(e));
        double prev = 0;
        for (int i = 1; i <= 100; ++i) {
            double v = ease(e, i / 100.0);
            // The tiny allowance absorbs rounding between neighbouring samples; a real step back
            // still fails.
            EXPECT_GE(v, prev - 1e-12) << "at " << i;
            prev = v;
        }
    }
}

// The ends are left out of the sampling because they are exactly 0 and 1. Back and elastic must
// pass the target by more than 5 percent, whereas the bounce has to stay between 0 and 1.
TEST(Easing, ShapesThatOvershootOrBounceDoSo) {
    double maxBack = 0, maxElastic = 0;
    for (int i = 1; i < 100; ++i) {
        maxBack = std::max(maxBack, ease(Easing::OutBack, i / 100.0));
        maxElastic = std::max(maxElastic, ease(Easing::OutElastic, i / 100.0));
        double b = ease(Easing::OutBounce, i / 100.0);
        EXPECT_GE(b, 0.0);
        EXPECT_LE(b, 1.0 + 1e-12);
    }
    EXPECT_GT(maxBack, 1.05);
    EXPECT_GT(maxElastic, 1.05);
    EXPECT_LT(ease(Easing::InQuad, 0.5), 0.5);
    EXPECT_GT(ease(Easing::OutQuad, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(ease(Easing::InOutQuad, 0.5), 0.5);
}

}  // namespace
}  // namespace kb
