#include "engine/letterbox.h"

#include <gtest/gtest.h>

#include <string>

namespace kb {
namespace {

TEST(Letterbox, TheCanvasKeepsItsShapeCentredWithBarsOnTheOtherAxis) {
    struct Case {
        int outW, outH;
        CanvasPlace want;
    } cases[] = {
        {320, 568, {0, 0, 320, 568}},       // the canvas's own shape: no bars
        {640, 1136, {0, 0, 640, 1136}},     // the same shape, larger
        {1280, 1024, {351, 0, 577, 1024}},  // a wide screen: bars beside it
        {480, 1500, {0, 324, 480, 852}},    // a tall window: bars above and below
        {481, 853, {0, 0, 481, 853}},       // one pixel more each way: still no bar
        {1, 1, {0, 0, 1, 1}},               // never less than a pixel
        {0, -5, {0, 0, 1, 1}},              // a size not yet known
    };
    for (const Case& c : cases) {
        const CanvasPlace p = letterbox(c.outW, c.outH, 320, 568);
        const std::string in = std::to_string(c.outW) + " x " + std::to_string(c.outH);
        EXPECT_EQ(p.x, c.want.x) << in;
        EXPECT_EQ(p.y, c.want.y) << in;
        EXPECT_EQ(p.w, c.want.w) << in;
        EXPECT_EQ(p.h, c.want.h) << in;
    }
}

}  // namespace
}  // namespace kb
