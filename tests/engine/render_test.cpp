#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/runtime.h"
#include "helpers/headless_game.h"

namespace kb {
namespace {

std::unique_ptr<Runtime> headless() {
    RuntimeConfig rc;
    rc.headless = true;
    rc.assetDir = KELLABY_ASSETS_DIR;
    return Runtime::create(rc);
}

// A small opaque test picture written by the test itself.
std::string writeChecker(const std::filesystem::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            Uint32 c = ((x / 10 + y / 10) % 2) ? 0xff2060e0u : 0xfff0c020u;
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = c;
        }
    std::string path = (dir / "checker.png").string();
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

// Returns void because gtest's ASSERT macros need that. A failed one leaves this function only:
// the failure is recorded, and the caller goes on with a half-built scene.
void composeScene(Runtime& rt, const std::string& picture) {
    Node& root = rt.stage().root();
    auto bg = newRect(&root, 160, 284, 320, 568);
    bg->tint = Color::rgb(250, 235, 200);
    auto card = newRoundedRect(&root, 160, 150, 220, 120, 18);
    card->tint = Color::rgb(60, 140, 230);
    card->strokeWidth = 4;
    card->strokeColor = Color::rgb(255, 255, 255);
    auto dot = newCircle(&root, 80, 330, 30);
    dot->tint = Color::rgb(230, 60, 90);
    // Tests blending: over the background 250, 235, 200 the dot mixes to about 238, 130, 134, for
    // red 230 * 0.6 + 250 * 0.4.
    dot->alpha = 0.6;
    auto line = newLine(&root, 20, 420, 300, 440, 3);
    line->strokeColor = Color::rgb(40, 40, 40);
    auto g = newGroup(&root);
    g->x = 220, g->y = 330, g->rotation = 12;
    auto img = newImageRect(rt.resources(), g.get(), picture, 80, 80);
    ASSERT_TRUE(img);
    auto label = newText(rt.resources(), &root, "Kellaby ÆØÅ", 160, 150, "Boogaloo-Regular", 30);
    label->tint = Color::rgb(255, 255, 255);
    // Clipped: only the left half of this bar shows.
    auto clipper = newGroup(&root);
    clipper->clip = Rect{0, 480, 160, 40};
    auto bar = newRect(clipper.get(), 160, 500, 300, 30);
    bar->tint = Color::rgb(20, 180, 90);
    // Invisible and transparent objects never draw.
    auto hidden = newRect(&root, 160, 284, 320, 568);
    // Last in the tree, black and as large as the canvas, so drawing it by mistake would cover the
    // whole scene and fail the comparison by a wide margin.
    hidden->tint = Color::rgb(0, 0, 0);
    hidden->alpha = 0;
}

TEST(Render, ComposedSceneMatchesTheGoldenImage) {
    test::TempDir dir;
    auto rt = headless();
    ASSERT_TRUE(rt);
    composeScene(*rt, writeChecker(dir.path()));
    std::string shot = (dir.path() / "scene.png").string();
    ASSERT_TRUE(rt->screenshot(shot));
    std::string golden = std::string(KELLABY_SOURCE_DIR) + "/tests/golden/engine_scene.png";
    // With the variable set, the golden is replaced before it is loaded, so the comparison below
    // is between equal pictures and passes.
    if (std::getenv("KELLABY_UPDATE_GOLDEN"))
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    SDL_Surface* a = IMG_Load(shot.c_str());
    SDL_Surface* b = IMG_Load(golden.c_str());
    ASSERT_TRUE(a);
    ASSERT_TRUE(b) << "missing golden " << golden;
    SDL_Surface* ca = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* cb = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_ARGB8888, 0);
    // The loop walks both pictures with the size of the first, so unequal sizes have to stop the
    // test here.
    ASSERT_EQ(ca->w, cb->w);
    ASSERT_EQ(ca->h, cb->h);
    EXPECT_EQ(ca->w, 640);
    EXPECT_EQ(ca->h, 1136);
    long bad = 0;
    for (int y = 0; y < ca->h; ++y)
        for (int x = 0; x < ca->w; ++x) {
            Uint32 p = static_cast<Uint32*>(ca->pixels)[y * (ca->pitch / 4) + x];
            Uint32 q = static_cast<Uint32*>(cb->pixels)[y * (cb->pitch / 4) + x];
            // Shifts 0, 8 and 16 pick blue, green and red; alpha is left out. A difference of 8 in
            // a channel passes and 9 does not. The break counts a pixel once, even if all three
            // channels differ.
            for (int sh = 0; sh < 24; sh += 8)
                if (std::abs(static_cast<int>((p >> sh) & 0xff) -
                             static_cast<int>((q >> sh) & 0xff)) > 8) {
                    ++bad;
                    break;
                }
        }
    // A few edge pixels may differ between font rasteriser builds; a wrong scene differs in
    // thousands.
    EXPECT_LT(bad, 200) << bad << " pixels differ from " << golden;
    SDL_FreeSurface(ca);
    SDL_FreeSurface(cb);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

TEST(Render, SkipsWhatCannotBeSeenAndBatchesTheRest) {
    auto rt = headless();
    Node& root = rt->stage().root();
    for (int i = 0; i < 20; ++i) {
        auto r = newRect(&root, 10 + i, 10, 5, 5);
        // Twenty different reds, 0 to 190, must still fit one batch, so a change of tint may not
        // start a new one.
        r->tint = Color::rgb(10 * i, 0, 0);
    }
    auto gone = newRect(&root, 0, 0, 320, 568);
    gone->alpha = 0;
    auto hidden = newRect(&root, 0, 0, 320, 568);
    hidden->isVisible = false;
    rt->render();
    EXPECT_EQ(rt->renderStats().objects, 20);
    // Shapes share one untextured batch.
    EXPECT_EQ(rt->renderStats().batches, 1);
}

TEST(Render, PlainRectanglesOfAnySizeAreDrawn) {
    // A dimming plate larger than the canvas, alone in its group, once came out invisible.
    test::TempDir dir;
    auto rt = headless();
    Node& root = rt->stage().root();
    auto bg = newRect(&root, 160, 284, 320, 568);
    bg->tint = Color::rgb(255, 255, 255);
    auto g = newGroup(&root);
    // Centred at 284 with a height of 800, the plate runs from -116 to 684 and passes the canvas
    // at both ends.
    auto plate = newRect(g.get(), 160, 284, 320, 800);
    plate->tint = Color::rgb(0, 0, 0);
    plate->alpha = 0.5;
    auto small = newRect(&root, 20, 20, 10, 10);
    small->tint = Color::rgb(255, 0, 0);
    std::string shot = (dir.path() / "plate.png").string();
    ASSERT_TRUE(rt->screenshot(shot));
    SDL_Surface* raw = IMG_Load(shot.c_str());
    ASSERT_TRUE(raw);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    auto px = [&](int x, int y) { return static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x]; };
    // Pixel (320, 568) is the plate's middle. Half black over white gives 255 * 0.5, about 128; a
    // value of 255 would mean the plate was not drawn.
    int grey = static_cast<int>((px(320, 568) >> 8) & 0xff);
    EXPECT_NEAR(grey, 128, 8);
    // The centre of the small square, which was added after the plate and so must lie on top of it
    // undimmed.
    EXPECT_EQ(px(40, 40) & 0xffffff, 0xff0000u);
    SDL_FreeSurface(s);
    SDL_FreeSurface(raw);
}

TEST(Resources, ImagesAndTextsAreDecodedOnce) {
    test::TempDir dir;
    auto rt = headless();
    std::string pic = writeChecker(dir.path());
    Resources& res = rt->resources();
    auto a = newImage(res, &rt->stage().root(), pic);
    // Asking for another size must not load the file again: the size belongs to the node, while
    // the texture is shared.
    auto b = newImageRect(res, &rt->stage().root(), pic, 10, 10);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->textureId, b->textureId);
    EXPECT_DOUBLE_EQ(a->width(), 20);  // art is drawn at twice its point size
    EXPECT_EQ(res.imageDecodeCount(), 1u);
    auto t1 = newText(res, &rt->stage().root(), "HELLO", 0, 0, "Boogaloo-Regular", 20);
    // Taken after the first text, so one raster of HELLO is already included. The same text, font
    // and size must add nothing, and neither must setting the same string again.
    auto before = res.textRasterCount();
    auto t2 = newText(res, &rt->stage().root(), "HELLO", 50, 50, "Boogaloo-Regular", 20);
    t2->setText("HELLO");
    EXPECT_EQ(res.textRasterCount(), before);
    EXPECT_EQ(t1->textureId, t2->textureId);
    // A steady frame rasterises nothing.
    rt->render();
    // Taken after one render, so work that a first frame may need is not held against the steady
    // one.
    auto steady = res.textRasterCount();
    rt->advance(16);
    rt->render();
    EXPECT_EQ(res.textRasterCount(), steady);
}

TEST(Resources, DeferredPicturesAreSizedAtOnceAndDrawnOnceDecoded) {
    test::TempDir dir;
    auto rt = headless();
    std::string pic = writeChecker(dir.path());
    Resources& res = rt->resources();
    res.setDeferDecoding(true);
    auto img = newImage(res, &rt->stage().root(), pic);
    res.setDeferDecoding(false);
    ASSERT_TRUE(img);
    EXPECT_DOUBLE_EQ(img->width(), 20);  // from the file's header
    EXPECT_EQ(res.imageDecodeCount(), 0u);
    std::string before = (dir.path() / "before.png").string(),
                after = (dir.path() / "after.png").string();
    ASSERT_TRUE(rt->screenshot(before));
    EXPECT_EQ(res.decodeDeferred(), 1u);
    // The first call empties the queue, so a second finds nothing to decode.
    EXPECT_EQ(res.decodeDeferred(), 0u);
    ASSERT_TRUE(rt->screenshot(after));
    auto centre = [](const std::string& file) {
        SDL_Surface* raw = IMG_Load(file.c_str());
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        Uint32 p =
            static_cast<Uint32*>(s->pixels)[2 * (s->pitch / 4) + 2];  // near the top-left corner
        SDL_FreeSurface(s);
        SDL_FreeSurface(raw);
        return p & 0xffffff;
    };
    // The picture sits at the origin, centred there: its lower-right quarter covers pixel (2, 2).
    EXPECT_EQ(centre(before), 0u);
    // Pixel (2, 2) is point (1, 1), 11 points into a picture that starts at -10, so it shows
    // picture pixel (22, 22). There 2 + 2 is even, which gives f0c020.
    EXPECT_NE(centre(after), 0u);
}

// A picture with an uncompressed twin beside it decodes the twin; a twin that does not read
// falls back to the PNG itself.
TEST(Resources, AnUncompressedTwinIsDecodedInsteadOfThePng) {
    struct Case {
        const char* twin;  // "wide": a readable 60 x 20 twin, "broken": bytes that are no picture
        double width;      // points: pixels / 2
    } cases[] = {{"wide", 30}, {"broken", 20}, {nullptr, 20}};
    for (const Case& c : cases) {
        test::TempDir dir;
        auto rt = headless();
        std::string pic = writeChecker(dir.path());
        const std::filesystem::path twin = dir.path() / "checker.bmp";
        if (c.twin && std::string(c.twin) == "wide") {
            SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormat(0, 60, 20, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_FillRect(s, nullptr, 0xff10a040u);
            ASSERT_EQ(SDL_SaveBMP(s, twin.string().c_str()), 0);
            SDL_FreeSurface(s);
        } else if (c.twin) {
            std::ofstream(twin) << "BM not a picture";
        }
        auto img = newImage(rt->resources(), &rt->stage().root(), pic);
        ASSERT_TRUE(img) << (c.twin ? c.twin : "no twin");
        EXPECT_DOUBLE_EQ(img->width(), c.width) << (c.twin ? c.twin : "no twin");
    }
}

// A large picture no screen shows gives its pixels back and comes back when a screen shows it
// again; one still in the tree (even hidden) and a small packed one are kept.
TEST(Resources, PicturesOfGoneScreensAreReleasedAndComeBackWhenShown) {
    test::TempDir dir;
    auto rt = headless();
    Resources& res = rt->resources();
    auto big = [&](const char* name, Uint32 colour) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 300, 300, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, colour);
        std::string path = (dir.path() / name).string();
        IMG_SavePNG(s, path.c_str());
        SDL_FreeSurface(s);
        return path;
    };
    Node& root = rt->stage().root();
    auto gone = newImage(res, &root, big("gone.png", 0xff20c040u));
    auto hidden = newImage(res, &root, big("hidden.png", 0xffc02040u));
    auto small = newImage(res, &root, writeChecker(dir.path()));
    ASSERT_TRUE(gone && hidden && small);
    hidden->isVisible = false;
    gone->x = 160, gone->y = 284;
    // Draws once before the baseline, so decodes needed for the first frame are already in the
    // count.
    rt->render();
    const auto decodes = res.imageDecodeCount();

    gone->removeSelf();
    small->removeSelf();
    // Two pictures have left the tree, but just the large one is given back. The hidden one is
    // still under root, which is enough to keep it, and the second call finds nothing further to
    // release.
    EXPECT_EQ(res.releaseUnusedPictures(root), 1u);
    EXPECT_EQ(res.releaseUnusedPictures(root), 0u);

    // Asked for again by a new screen: decoded once more, under the same id, and drawn.
    auto again = newImage(res, &root, (dir.path() / "gone.png").string());
    ASSERT_TRUE(again);
    // The removed node is still held by this test, so its old id can be read and compared.
    EXPECT_EQ(again->textureId, gone->textureId);
    again->x = 160, again->y = 284;
    const std::string shot = (dir.path() / "again.png").string();
    ASSERT_TRUE(rt->screenshot(shot));
    // Counted after the screenshot, so the reload is included whether it happens on request or on
    // drawing.
    EXPECT_EQ(res.imageDecodeCount(), decodes + 1);
    SDL_Surface* raw = IMG_Load(shot.c_str());
    SDL_Surface* px = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    const Uint32 centre =
        static_cast<Uint32*>(px->pixels)[(px->h / 2) * (px->pitch / 4) + px->w / 2];
    SDL_FreeSurface(px);
    SDL_FreeSurface(raw);
    EXPECT_EQ(centre & 0xffffff, 0x20c040u);
    // Drawn again, it is not decoded again.
    rt->advance(16);
    rt->render();
    EXPECT_EQ(res.imageDecodeCount(), decodes + 1);
}

// Which canvas pixels a black text covers on white, drawn alone in a fresh runtime.
std::vector<bool> inkOf(const std::string& text, double outline) {
    test::TempDir dir;
    auto rt = headless();
    Node& root = rt->stage().root();
    auto bg = newRect(&root, 160, 284, 320, 568);
    bg->tint = Color::rgb(255, 255, 255);
    auto t =
        newText(rt->resources(), &root, text, 160, 284, "Bebas Neue", 80, 0, TextAlign::Center);
    t->setOutline(outline);
    t->tint = Color::rgb(0, 0, 0);
    const std::string shot = (dir.path() / "ink.png").string();
    EXPECT_TRUE(rt->screenshot(shot));
    SDL_Surface* raw = IMG_Load(shot.c_str());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    std::vector<bool> ink(static_cast<size_t>(s->w * s->h));
    // Black on white keeps the three colour channels equal, so the lowest one, blue, is enough. A
    // pixel is ink when more than about half covered: 60 percent gives 102 and counts, 30 percent
    // gives 178 and does not.
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            ink[static_cast<size_t>(y * s->w + x)] =
                (static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] & 0xff) < 128;
    SDL_FreeSurface(s);
    SDL_FreeSurface(raw);
    return ink;
}

// An outlined text is one solid silhouette around the plain glyphs: it covers every pixel the
// plain text covers (the stroke alone would leave the thick strokes hollow) and a rim beyond,
// and it is drawn centred on the same point.
TEST(Resources, AnOutlineGrowsTheGlyphsIntoASolidSilhouette) {
    auto rt = headless();
    Resources& res = rt->resources();
    auto plain = newText(res, &rt->stage().root(), "WRONG!", 0, 0, "Bebas Neue", 80);
    auto rimmed = newText(res, &rt->stage().root(), "WRONG!", 0, 0, "Bebas Neue", 80);
    rimmed->setOutline(4);
    EXPECT_NE(rimmed->textureId, plain->textureId);
    // An outline of 4 adds 4 on each side, so 8 in width and 8 in height.
    EXPECT_NEAR(rimmed->contentWidth - plain->contentWidth, 8, 0.5);
    EXPECT_NEAR(rimmed->contentHeight - plain->contentHeight, 8, 0.5);

    // Both texts are drawn on canvases of the same size and centred on the same point, so equal
    // indexes can be compared directly.
    const std::vector<bool> a = inkOf("WRONG!", 0), b = inkOf("WRONG!", 4);
    size_t plainInk = 0, missed = 0, rim = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        plainInk += a[i];
        missed += a[i] && !b[i];
        rim += b[i] && !a[i];
    }
    // Rules out two blank canvases, for which the comparison would say nothing about the glyphs.
    ASSERT_GT(plainInk, 1000u);
    // With 20000 pixels of ink, fewer than 100 may be missed, and the rim must add more than 5000.
    EXPECT_LT(missed, plainInk / 200) << "the silhouette has holes or is out of place";
    EXPECT_GT(rim, plainInk / 4) << "no rim around the glyphs";
}

TEST(Resources, MissingFilesAndFontsFailSoft) {
    auto rt = headless();
    Resources& res = rt->resources();
    // A missing picture gives null, which a caller has to check for, while an unknown font still
    // gives a text node with a width.
    EXPECT_EQ(newImage(res, &rt->stage().root(), "images/does-not-exist.png"), nullptr);
    EXPECT_FALSE(res.imageExists("images/does-not-exist.png"));
    auto t = newText(res, &rt->stage().root(), "fallback", 0, 0, "No Such Font", 20);
    EXPECT_GT(t->width(), 0);
    // Invalid UTF-8 never crashes the text path.
    auto bad = newText(res, &rt->stage().root(),
                       std::string("a\xff\xfe"
                                   "b"),
                       0, 0, "Boogaloo-Regular", 20);
    rt->render();
    SUCCEED();
    (void)bad;
}

// A picture that is not there yet may still come (the browser page fetches most pictures after
// the start): it loads once it is there. One that is there but broken stays a miss.
TEST(Resources, APictureThatArrivesLaterLoadsAndABrokenOneStaysAMiss) {
    test::TempDir dir;
    auto rt = headless();
    Resources& res = rt->resources();
    const std::filesystem::path late = dir.path() / "late.png";
    EXPECT_FALSE(res.image(late.string()));
    EXPECT_FALSE(res.imageExists(late.string()));
    std::filesystem::rename(writeChecker(dir.path()), late);
    EXPECT_TRUE(res.imageExists(late.string()));
    auto img = res.image(late.string());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelW, 40);

    const std::filesystem::path broken = dir.path() / "broken.png";
    std::ofstream(broken) << "not a picture";
    const uint64_t decodes = res.imageDecodeCount();
    EXPECT_FALSE(res.image(broken.string()));
    writeChecker(dir.path());
    std::filesystem::copy_file(dir.path() / "checker.png", broken,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(res.image(broken.string())) << "a broken file is remembered, not read again";
    EXPECT_EQ(res.imageDecodeCount(), decodes + 1);
}

}  // namespace
}  // namespace kb
