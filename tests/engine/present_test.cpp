#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "helpers/headless_game.h"

namespace kb {
namespace {

// A small scene with one of every kind the renderer draws, a clipped group, a hidden group
// and a fully transparent object, each reachable by name.
struct Scene {
    std::unique_ptr<Runtime> rt;
    NodePtr card, dot, line, group, picture, clipper, hidden, hiddenChild, ghost;
    std::shared_ptr<TextNode> label;

    explicit Scene(const std::string& picturePath) {
        RuntimeConfig rc;
        rc.headless = true;
        rc.assetDir = KELLABY_ASSETS_DIR;
        rt = Runtime::create(rc);
        Node& root = rt->stage().root();
        newRect(&root, 160, 284, 320, 568)->tint = Color::rgb(250, 235, 200);
        card = newRoundedRect(&root, 160, 150, 220, 120, 18);
        card->tint = Color::rgb(60, 140, 230);
        card->strokeWidth = 4;
        card->strokeColor = Color::rgb(255, 255, 255);
        dot = newCircle(&root, 150, 170, 30);
        dot->tint = Color::rgb(230, 60, 90);
        line = newLine(&root, 20, 420, 300, 440, 3);
        line->strokeColor = Color::rgb(40, 40, 40);
        group = newGroup(&root);
        group->x = 220, group->y = 330;
        picture = newImageRect(rt->resources(), group.get(), picturePath, 80, 80);
        label = newText(rt->resources(), &root, "STILL", 160, 60, "Boogaloo-Regular", 30);
        clipper = newGroup(&root);
        clipper->clip = Rect{0, 480, 160, 40};
        newRect(clipper.get(), 160, 500, 300, 30)->tint = Color::rgb(20, 180, 90);
        hidden = newGroup(&root);
        hidden->isVisible = false;
        hiddenChild = newRect(hidden.get(), 60, 60, 40, 40);
        ghost = newRect(&root, 260, 60, 40, 40);
        ghost->alpha = 0;
    }
};

std::string writePicture(const std::filesystem::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] =
                ((x / 10 + y / 10) % 2) ? 0xff2060e0u : 0xfff0c020u;
    std::string path = (dir / "picture.png").string();
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

// The canvas as drawn now, pixel by pixel.
std::vector<Uint32> pixels(Runtime& rt, const std::filesystem::path& dir) {
    std::string file = (dir / "canvas.png").string();
    EXPECT_TRUE(rt.screenshot(file));
    SDL_Surface* raw = IMG_Load(file.c_str());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    std::vector<Uint32> out;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<char*>(s->pixels) + y * s->pitch);
        out.insert(out.end(), row, row + s->w);
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(raw);
    return out;
}

TEST(Present, AStillFrameIsNotDrawnAndEveryVisibleChangeIs) {
    test::TempDir dir;
    const std::string pic = writePicture(dir.path());
    struct Case {
        const char* change;
        bool redraw;
        std::function<void(Scene&)> apply;
    } cases[] = {
        {"move", true, [](Scene& s) { s.card->x += 3; }},
        {"move down", true, [](Scene& s) { s.card->y += 3; }},
        {"scale", true, [](Scene& s) { s.dot->xScale = 1.5; }},
        {"resize", true, [](Scene& s) { s.picture->setWidth(60); }},
        {"rotate", true, [](Scene& s) { s.group->rotation = 10; }},
        {"fade", true, [](Scene& s) { s.dot->alpha = 0.4; }},
        {"fade a group", true, [](Scene& s) { s.group->alpha = 0.5; }},
        {"re-tint", true, [](Scene& s) { s.card->tint = Color::rgb(200, 40, 40); }},
        {"re-tint a text", true, [](Scene& s) { s.label->tint = Color::rgb(0, 0, 0); }},
        {"stroke colour", true, [](Scene& s) { s.card->strokeColor = Color::rgb(0, 0, 0); }},
        {"stroke width", true, [](Scene& s) { s.card->strokeWidth = 8; }},
        {"corner radius", true, [](Scene& s) { s.card->cornerRadius = 2; }},
        {"anchor", true, [](Scene& s) { s.card->anchorX = 0; }},
        {"line end", true, [](Scene& s) { s.line->lineY2 += 30; }},
        {"re-text", true, [](Scene& s) { s.label->setText("MOVED"); }},
        {"font size", true, [](Scene& s) { s.label->setFontSize(40); }},
        {"hide", true, [](Scene& s) { s.dot->isVisible = false; }},
        {"show a hidden group", true, [](Scene& s) { s.hidden->isVisible = true; }},
        {"make a transparent object opaque", true, [](Scene& s) { s.ghost->alpha = 1; }},
        {"add", true, [](Scene& s) { newRect(&s.rt->stage().root(), 30, 30, 20, 20); }},
        {"remove", true, [](Scene& s) { s.dot->removeSelf(); }},
        {"to front", true, [](Scene& s) { s.card->toFront(); }},
        {"to back", true, [](Scene& s) { s.dot->toBack(); }},
        {"clip", true,
         [](Scene& s) {
             s.clipper->clip = Rect{0, 480, 300, 40};
         }},
        {"unclip", true, [](Scene& s) { s.clipper->clip.reset(); }},
        {"another picture", true, [](Scene& s) { s.picture->textureId = s.label->textureId; }},
        // Nothing a player could see.
        {"rename", false, [](Scene& s) { s.card->name = "renamed"; }},
        {"the same text again", false, [](Scene& s) { s.label->setText("STILL"); }},
        {"move inside a hidden group", false, [](Scene& s) { s.hiddenChild->x += 40; }},
        {"re-tint a transparent object", false,
         [](Scene& s) { s.ghost->tint = Color::rgb(0, 0, 0); }},
        {"take touches", false, [](Scene& s) { s.card->isHitTestable = true; }},
        {"let the clock run", false, [](Scene& s) { s.rt->advance(500); }},
    };
    for (const auto& c : cases) {
        Scene s(pic);
        ASSERT_TRUE(s.rt && s.picture);
        EXPECT_TRUE(s.rt->presentIfChanged()) << "the first frame is always drawn";
        EXPECT_FALSE(s.rt->presentIfChanged()) << "a still frame is drawn again";
        EXPECT_FALSE(s.rt->hasUnpresentedChanges());
        const auto before = pixels(*s.rt, dir.path());
        c.apply(s);
        EXPECT_EQ(s.rt->hasUnpresentedChanges(), c.redraw) << c.change;
        EXPECT_EQ(s.rt->presentIfChanged(), c.redraw) << c.change;
        EXPECT_EQ(s.rt->presentCount(), c.redraw ? 2u : 1u) << c.change;
        // The table itself holds: each change that redraws shows, the others do not.
        EXPECT_EQ(before != pixels(*s.rt, dir.path()), c.redraw) << c.change;
        EXPECT_FALSE(s.rt->presentIfChanged()) << c.change << ": once drawn, it is still again";
    }
}

TEST(Present, APictureDecodedAfterItsFrameIsDrawnAgain) {
    // Windowed start-up sizes pictures first and fills their texture after the first
    // present; the same id then shows new pixels and the frame must be drawn again.
    test::TempDir dir;
    const std::string pic = writePicture(dir.path());
    Scene s(pic);
    std::filesystem::copy_file(pic, dir.path() / "late.png");
    s.rt->resources().setDeferDecoding(true);
    auto late =
        newImage(s.rt->resources(), &s.rt->stage().root(), (dir.path() / "late.png").string());
    s.rt->resources().setDeferDecoding(false);
    ASSERT_TRUE(late);
    late->x = 40, late->y = 40;
    EXPECT_TRUE(s.rt->presentIfChanged());
    EXPECT_FALSE(s.rt->presentIfChanged());
    ASSERT_EQ(s.rt->resources().decodeDeferred(), 1u);
    EXPECT_TRUE(s.rt->hasUnpresentedChanges());
    EXPECT_TRUE(s.rt->presentIfChanged());
}

}  // namespace
}  // namespace kb
