/*
 * Draws a fixed screen of menu buttons and boxed texts in a headless game, takes a screenshot into
 * a temporary folder and compares it pixel by pixel with a golden image kept in the source tree.
 * The widgets are placed first, then running transitions are cancelled, and the shot comes last,
 * so the picture does not depend on timing. With KELLABY_UPDATE_GOLDEN set, the new shot replaces
 * the golden image before the comparison.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "toolkit/buttons.h"
#include "toolkit/text_layout.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

class WidgetsGoldenTest : public test::ToolkitTest {};

// Pixels (of 640 × 1136) whose colour differs by more than `tolerance` in any channel.
long differingPixels(const std::string& a, const std::string& b, int tolerance) {
    SDL_Surface* sa = IMG_Load(a.c_str());
    SDL_Surface* sb = IMG_Load(b.c_str());
    // A result of -1 means that no comparison took place: a picture did not load or convert, or
    // the sizes differ. A count of 0 means equal within the tolerance.
    if (!sa || !sb) return -1;
    // Both pictures get the same 32-bit layout, so the shifts below pick the same channel in each,
    // however the files store their pixels.
    SDL_Surface* ca = SDL_ConvertSurfaceFormat(sa, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* cb = SDL_ConvertSurfaceFormat(sb, SDL_PIXELFORMAT_ARGB8888, 0);
    long bad = -1;
    if (ca && cb && ca->w == cb->w && ca->h == cb->h) {
        bad = 0;
        for (int y = 0; y < ca->h; ++y)
            for (int x = 0; x < ca->w; ++x) {
                // The pitch is the row length in bytes and may include padding, so rows are
                // stepped by pitch / 4 and not by the width.
                Uint32 p = static_cast<Uint32*>(ca->pixels)[y * (ca->pitch / 4) + x];
                Uint32 q = static_cast<Uint32*>(cb->pixels)[y * (cb->pitch / 4) + x];
                // Shifts 0, 8 and 16 reach blue, green and red; alpha at 24 is left out.
                for (int sh = 0; sh < 24; sh += 8)
                    if (std::abs(static_cast<int>((p >> sh) & 0xff) -
                                 static_cast<int>((q >> sh) & 0xff)) > tolerance) {
                        // A pixel counts once even if all three channels differ. With a tolerance
                        // of 8, 100 against 108 passes and 100 against 109 counts.
                        ++bad;
                        break;
                    }
            }
    }
    SDL_FreeSurface(ca);
    SDL_FreeSurface(cb);
    SDL_FreeSurface(sa);
    SDL_FreeSurface(sb);
    return bad;
}

TEST_F(WidgetsGoldenTest, MenuButtonsAndBoxedTextMatchTheGoldenImage) {
    NodePtr bg = newRect(&root(), 160, 284, 320, 568);
    bg->tint = Color::rgb(255, 240, 200);

    auto play = createNiceBtn(game(), NiceBtnOptions{.txt = "Play"});
    play->x = 160, play->y = 80;
    root().insert(play);
    auto shop = createNiceBtn(game(), NiceBtnOptions{.type = "shop",
                                                     .fillColor = Color::rgb(240, 90, 0),
                                                     .txt = "Free hints",
                                                     .coinsamount = 25});
    shop->x = 160, shop->y = 180;
    root().insert(shop);
    auto bare = createNiceBtn(
        game(),
        NiceBtnOptions{
            .type = "nonenone", .fillColor = Color::rgb(65, 155, 220), .txt = "nonenone", .h = 60});
    bare->x = 160, bare->y = 270;
    root().insert(bare);
    // The pressed look: shifted front and the dark strip on the left.
    auto pressed = createNiceBtn(
        game(), NiceBtnOptions{
                    .type = "settings", .fillColor = Color::rgb(120, 200, 90), .txt = "Settings"});
    pressed->x = 160, pressed->y = 360;
    root().insert(pressed);
    // No matching Ended follows, so the button is still held down when the screenshot is taken.
    stage().touch(TouchPhase::Began, 1, 160, 360);

    NodePtr boxed =
        boxedText(game(), "Well done!", "", 24, Color::rgb(255, 255, 255), Color::rgb(0, 0, 0));
    boxed->x = 160, boxed->y = 450;
    root().insert(boxed);
    NodePtr rows = wrappedBoxedText(game(), "two rows of boxed words here", "", 18,
                                    Color::rgb(255, 255, 255), 160, false, 36);
    rows->x = 160, rows->y = 515;
    root().insert(rows);
    // The reward badge pulses; show it at rest.
    game().stage().transition().cancelAll();

    test::TempDir dir;
    const std::string shot = (dir.path() / "widgets.png").string();
    ASSERT_TRUE(hg_.runtime().screenshot(shot));
    const std::string golden =
        std::string(KELLABY_SOURCE_DIR) + "/tests/golden/toolkit_widgets.png";
    if (std::getenv("KELLABY_UPDATE_GOLDEN"))
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(std::filesystem::exists(golden)) << "missing golden " << golden;
    const long bad = differingPixels(shot, golden, 8);
    // This must come before the limit below, because -1 is also less than 300.
    ASSERT_GE(bad, 0) << "cannot compare " << shot << " with " << golden;
    // Font rasteriser builds may differ at a few glyph edges; a wrong layout differs in thousands.
    EXPECT_LT(bad, 300) << bad << " pixels differ from " << golden;
}

}  // namespace
}  // namespace kb
