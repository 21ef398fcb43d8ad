/*
 * Checks that redrawing only the changed parts of the canvas gives the same picture as redrawing
 * all of it. The planning tests pass changed areas in points to planDamage() and examine the pixel
 * rectangles that come back: their number, coverage, margin, clipping and overlap. The last test
 * plays a headless game, where a frame first reaches the canvas in the normal way and is then
 * rendered again over it for comparison. That order matters, since both results are read from the
 * same canvas.
 */
#include "engine/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/bench_scene.h"
#include "helpers/headless_game.h"
#include "toolkit/alert_panel.h"
#include "toolkit/sparkles.h"

namespace kb {
namespace {

// Adds up areas without regard to overlap, so it equals the number of pixels drawn only because
// the rectangles of a plan are disjoint, which the first test checks.
long long drawn(const DamagePlan& p) {
    long long n = 0;
    for (const PixelRect& r : p.rects) n += r.area();
    return n;
}

// Right and bottom edges are exclusive: a rectangle at x 10 with width 5 covers 10 to 14. An empty
// list covers nothing.
bool covers(const std::vector<PixelRect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) {
        return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    });
}

TEST(DamagePlan, MergesWhatIsCheaperTogetherAndDrawsWholeOnlyWhenLarge) {
    struct Case {
        const char* what;
        std::vector<Rect> changed;
        bool whole;
        size_t rects;  // when not whole
    } cases[] = {
        {"nothing changed", {}, false, 0},
        {"one button", {{100, 100, 20, 20}}, false, 1},
        {"old and new place of a moved dot overlap",
         {{100, 100, 20, 20}, {105, 100, 20, 20}},
         false,
         1},
        {"two neighbours cost less as one", {{100, 100, 10, 10}, {112, 100, 10, 10}}, false, 1},
        {"far corners stay apart", {{0, 0, 10, 10}, {300, 550, 10, 10}}, false, 2},
        {"sparks over the photos", {}, false, 0},  // filled below
        {"a slide over most of the canvas", {{0, 0, 320, 400}}, true, 0},
        {"many small changes that add up to most of it", {}, true, 0},  // filled below
    };
    // Steps of 25 and 40 points leave wide gaps between the 6-point sparks, so all twelve stay
    // separate. The index is the row's position in the table, so a row added above must shift it.
    for (int i = 0; i < 12; ++i)
        cases[5].changed.push_back(Rect{20.0 + 25 * i, 40.0 + 40 * i, 6, 6});
    // Two hundred squares of 20 points, spaced 32 by 28.4, do not overlap. One is 0.2% of the
    // canvas, but together they cover 80,000 of 181,760 square points, 44% even before margins.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j)
            cases[7].changed.push_back(Rect{16.0 * j * 2, 28.4 * i, 20, 20});
    cases[5].rects = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pixels come first, then points: 640 by 1136 over 320 by 568 makes two pixels per point.
        const DamagePlan p = planDamage(c.changed, 640, 1136, 320, 568);
        EXPECT_EQ(p.whole, c.whole);
        if (c.whole) continue;
        EXPECT_EQ(p.rects.size(), c.rects);
        EXPECT_NEAR(p.share, drawn(p) / (640.0 * 1136), 1e-12);
        // Every changed pixel, with the margin for filtering, is redrawn, inside the canvas.
        for (const Rect& r : c.changed) {
            // Nine samples per area: corners, edge middles and centre. The far edge already needs
            // the margin: an area from 100 to 120 fills pixels 200 to 239, and its far sample is
            // pixel 240.
            for (double fx : {0.0, 0.5, 1.0})
                for (double fy : {0.0, 0.5, 1.0}) {
                    const int x = std::clamp(int((r.x + fx * r.w) * 2), 0, 639);
                    const int y = std::clamp(int((r.y + fy * r.h) * 2), 0, 1135);
                    EXPECT_TRUE(covers(p.rects, x, y)) << x << "," << y;
                }
            // The margin reaches two pixels to the left, so an area at x 100 must be covered from
            // pixel 198.
            EXPECT_TRUE(covers(p.rects, std::max(0, int(r.x * 2) - 2), int(r.y * 2)));
        }
        for (const PixelRect& r : p.rects) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 640 && r.y + r.h <= 1136);
            for (const PixelRect& o : p.rects) {
                // Compared by address, so that two equal rectangles in the list would still be
                // caught as overlapping.
                if (&o == &r) continue;
                EXPECT_TRUE(r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y ||
                            o.y + o.h <= r.y)
                    << "merged rectangles never overlap";
            }
        }
    }
    // No list means that the changes are unknown, unlike an empty list, which means that nothing
    // changed and gives no rectangles.
    EXPECT_TRUE(planDamage(std::nullopt, 640, 1136, 320, 568).whole) << "unknown: all of it";
}

TEST(DamagePlan, AreasBeyondTheCanvasAreCutToIt) {
    const DamagePlan p =
        planDamage(std::vector<Rect>{{-50, -50, 60, 60}, {310, 560, 90, 90}}, 320, 568, 320, 568);
    ASSERT_FALSE(p.whole);
    ASSERT_EQ(p.rects.size(), 2u);
    // At one pixel per point the area ends at 10, the margin makes it 12, and the part below zero
    // is cut off.
    EXPECT_EQ(p.rects[0], (PixelRect{0, 0, 12, 12}));
    // The margin moves the start from 310, 560 to 308, 558, and the canvas edge at 320, 568 leaves
    // 12 by 10.
    EXPECT_EQ(p.rects[1], (PixelRect{308, 558, 12, 10}));
    EXPECT_FALSE(planDamage(std::vector<Rect>{{400, 0, 10, 10}}, 320, 568, 320, 568).whole);
    EXPECT_TRUE(planDamage(std::vector<Rect>{{400, 0, 10, 10}}, 320, 568, 320, 568).rects.empty());
}

// Plays screens a player sees (the menu, the slide to a question, sparks, popping keys, a
// zoomed photo, an alert) on the software renderer, each frame drawn only where it changed
// into the canvas that holds the last one, and holds every frame against the same frame drawn
// whole: one wrong pixel left behind by a rectangle too small, a clip, a merge or the order of
// overlapping rectangles shows here.
TEST(PartialPresent, EveryFrameOfPlayedScreensEqualsTheFrameDrawnWhole) {
    // In the third output the height sets the scale: 700 / 568 is 1.23, which makes the canvas
    // about 394 of the 520 pixels wide and leaves bars beside it.
    struct Output {
        const char* what;
        int w, h;
        bool letterbox;
    } outputs[] = {
        {"one pixel per point", 320, 568, false},
        {"a scale of 1.37", 438, 778, false},
        {"letterboxed in a wider window", 520, 700, true},
    };
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.what);
        test::HeadlessOptions ho;
        RuntimeConfig rc;
        rc.pixelW = o.w, rc.pixelH = o.h;
        rc.drawHeadlessFrames = true;
        rc.letterboxHeadless = o.letterbox;
        ho.runtime = rc;
        test::HeadlessGame hg(ho);
        Runtime& rt = hg.runtime();
        Game& game = hg.game();
        int wrongFrames = 0;
        auto frames = [&](const std::string& step, int n) {
            for (int i = 0; i < n; ++i) {
                hg.wait(1000.0 / 60);
                // Must be copied before render(), which draws over the same canvas. As render()
                // leaves the whole frame there, an error in one frame is not carried into the next
                // comparison.
                const std::vector<uint32_t> partial = rt.canvasPixels();
                rt.render();
                const std::vector<uint32_t> whole = rt.canvasPixels();
                ASSERT_EQ(partial.size(), whole.size());
                // The box starts inside out, so the first wrong pixel sets all four of its sides.
                int wrong = 0, x0 = o.w, y0 = o.h, x1 = -1, y1 = -1;
                for (size_t p = 0; p < whole.size(); ++p) {
                    if (whole[p] == partial[p]) continue;
                    const int x = int(p % o.w), y = int(p / o.w);
                    ++wrong;
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
                // Only the first three wrong frames are reported in detail, but all are counted
                // for the check at the end.
                if (wrong && ++wrongFrames <= 3)
                    ADD_FAILURE() << step << ", frame " << i << ": " << wrong << " wrong pixels in "
                                  << x0 << "," << y0 << " - " << x1 << "," << y1;
            }
        };
        frames("the menu", 40);
        // A copy, so that it keeps the menu's totals while the runtime goes on counting.
        const DamageStats atMenu = rt.damageStats();
        openBenchQuestion(game);
        frames("the slide to the question", 50);
        NodePtr sparks = createSparkleGroup(game, SparkleGroupOptions{300, 200, 60, 300});
        sparks->x = 160, sparks->y = 240;
        game.stage().root().insert(sparks);
        frames("sparks", 40);
        sparks->removeSelf();
        for (const char* key : {"key", "key"}) {
            if (Node* k = hg.find(key)) {
                const Rect b = k->contentBounds();
                hg.tap(b.x + b.w / 2, b.y + b.h / 2);
            }
            frames("a key pops", 20);
        }
        Node* photo = hg.find("photo1");
        ASSERT_NE(photo, nullptr);
        for (const char* step : {"the photo zooms", "the photo goes back"}) {
            // Read anew for each tap, because the photo has moved and grown after the first one.
            const Rect b = photo->contentBounds();
            hg.tap(b.x + b.w / 2, b.y + b.h / 2);
            frames(step, 40);
        }
        AlertRequest alert;
        alert.title = "Rate us";
        alert.message = "Would you like to?";
        alert.buttons = {"Later", "OK"};
        ASSERT_TRUE(presentAlert(game, &alert));
        frames("an alert opens", 30);
        presentAlert(game, nullptr);
        frames("the alert closes", 30);
        EXPECT_EQ(wrongFrames, 0);

        // The sparks, the keys and the alert's button were drawn in part; the slide and the
        // zoom, which dim or move most of the canvas, whole.
        const DamageStats& s = rt.damageStats();
        // Frames drawn in part since the menu: with 300 frames, 90 of them whole, against 40 and 5
        // at the menu, this gives 210 - 35 = 175.
        const uint64_t partial = (s.frames - s.wholeFrames) - (atMenu.frames - atMenu.wholeFrames);
        EXPECT_GT(partial, 40u);
        EXPECT_GT(s.wholeFrames, atMenu.wholeFrames) << "a slide is drawn whole";
    }
}

}  // namespace
}  // namespace kb
