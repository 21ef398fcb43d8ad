/*
 * Checks when a frame is drawn again, how much of it, and that the cheaper ways of drawing give
 * the same pixels. One scene is built either on a headless runtime, where presenting is counted,
 * or on an OpenGL canvas, where a frame patched in its changed areas is compared with one drawn
 * whole. In both, a test draws once, changes a node through the handles it kept, and looks at what
 * the engine makes of the difference. The last test grows a texture atlas page piece by piece and
 * compares the pictures before and after.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/draw_state.h"
#include "engine/runtime.h"
#include "engine/sdl_backend.h"
#include "engine/stage.h"
#include "helpers/headless_game.h"

namespace kb {
namespace {

// A small scene with one of every kind the renderer draws, a clipped group, a hidden group
// and a fully transparent object.
struct SceneNodes {
    // Handles to the nodes the cases change. The background rectangle has none, because no case
    // touches it.
    NodePtr card, dot, line, group, picture, clipper, bar, hidden, hiddenChild, ghost;
    std::shared_ptr<TextNode> label;

    // Children are drawn in the order they are made here, so the dot, 120 to 180 across, lies over
    // the card, 50 to 270 across. Cases that fade or remove the dot therefore need the card behind
    // it drawn again too.
    SceneNodes(Resources& res, Node& root, const std::string& picturePath) {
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
        picture = newImageRect(res, group.get(), picturePath, 80, 80);
        label = newText(res, &root, "STILL", 160, 60, "Boogaloo-Regular", 30);
        clipper = newGroup(&root);
        // The clip ends at x = 160 while the bar reaches from 10 to 310, so only its left half
        // shows. Widening or dropping the clip uncovers more of it.
        clipper->clip = Rect{0, 480, 160, 40};
        bar = newRect(clipper.get(), 160, 500, 300, 30);
        bar->tint = Color::rgb(20, 180, 90);
        hidden = newGroup(&root);
        hidden->isVisible = false;
        hiddenChild = newRect(hidden.get(), 60, 60, 40, 40);
        ghost = newRect(&root, 260, 60, 40, 40);
        ghost->alpha = 0;
    }
};

// The scene on a headless runtime.
struct Scene : SceneNodes {
    std::unique_ptr<Runtime> rt;
    // The base class is built before rt, so the nodes are made while the parameter still owns the
    // runtime, and only then is it moved. On the way out rt goes first and the node handles after
    // it.
    explicit Scene(const std::string& picturePath, std::unique_ptr<Runtime> runtime = headless())
        : SceneNodes(runtime->resources(), runtime->stage().root(), picturePath),
          rt(std::move(runtime)) {}
    static std::unique_ptr<Runtime> headless() {
        RuntimeConfig rc;
        rc.headless = true;
        rc.assetDir = KELLABY_ASSETS_DIR;
        return Runtime::create(rc);
    }
};

std::string writePicture(const std::filesystem::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    // Opaque squares of 10 pixels in two colours, so that a shift or a new size shows in the
    // pixels. The pitch counts bytes, hence the division by 4 to index whole pixels.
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
    // The canvas goes through a PNG file that each call overwrites; what is returned is a copy, so
    // an earlier result stays good for comparing.
    std::string file = (dir / "canvas.png").string();
    EXPECT_TRUE(rt.screenshot(file));
    SDL_Surface* raw = IMG_Load(file.c_str());
    // Converted to one fixed format, so that two results can be compared as plain numbers whatever
    // format the file was loaded in.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    std::vector<Uint32> out;
    for (int y = 0; y < s->h; ++y) {
        // Row by row, because a surface's pitch may be wider than its pixels and the padding must
        // not get into the result.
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
             // From 160 to 300 wide: the bar behind it now shows up to x = 300.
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
    // Each case gets a scene of its own, so changes do not add up and the present count starts
    // from nothing.
    for (const auto& c : cases) {
        Scene s(pic);
        ASSERT_TRUE(s.rt && s.picture);
        EXPECT_TRUE(s.rt->presentIfChanged()) << "the first frame is always drawn";
        EXPECT_FALSE(s.rt->presentIfChanged()) << "a still frame is drawn again";
        EXPECT_FALSE(s.rt->hasUnpresentedChanges());
        // Taken after the first present and before the change. The counts checked below also hold
        // that a screenshot neither counts as a present nor makes the frame look changed.
        const auto before = pixels(*s.rt, dir.path());
        c.apply(s);
        EXPECT_EQ(s.rt->hasUnpresentedChanges(), c.redraw) << c.change;
        EXPECT_EQ(s.rt->presentIfChanged(), c.redraw) << c.change;
        // One present for the first frame, and a second only where the change can be seen.
        EXPECT_EQ(s.rt->presentCount(), c.redraw ? 2u : 1u) << c.change;
        // The table itself holds: each change that redraws shows, the others do not.
        EXPECT_EQ(before != pixels(*s.rt, dir.path()), c.redraw) << c.change;
        EXPECT_FALSE(s.rt->presentIfChanged()) << c.change << ": once drawn, it is still again";
    }
}

// The window's drawing path: an OpenGL renderer on SDL's offscreen video driver (Mesa draws
// it without a display), the scene, and the copy of the last frame that small changes are
// drawn into.
struct Canvas {
    // Not owned: it belongs to window() and outlives each Canvas. When it is null the other
    // members stay null too, so a test must check it before using them.
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TextureStore> textures;
    std::unique_ptr<Resources> res;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<FrameCopy> copy;
    Canvas() {
        renderer = window();
        if (!renderer) return;
        textures = std::make_unique<TextureStore>(renderer);
        res = std::make_unique<Resources>(KELLABY_ASSETS_DIR, *textures, 2.0);
        stage = std::make_unique<Stage>(*res);
        scene = std::make_unique<SceneRenderer>(renderer, *textures);
        copy = std::make_unique<FrameCopy>(renderer, *scene);
    }
    ~Canvas() {
        // What was built on something else goes before it: the stage before the resources, the
        // frame copy before the scene renderer, and the texture store last, while the renderer is
        // still alive.
        stage.reset();
        copy.reset();
        scene.reset();
        res.reset();
        textures.reset();
    }
    // One window for the whole run, never closed: closing it unloads Mesa, and the driver's
    // own start-up allocations would then be reported as leaks of no known library.
    static SDL_Renderer* window() {
        // Runs on the first call only. A failure is remembered as well, so later calls return null
        // without trying again.
        static SDL_Renderer* renderer = [] {
            // SDL reads this hint when a texture is created, so it has to be set before the first
            // one is made.
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
            // The cast gives both returns the same type, which the lambda needs to deduce its
            // result.
            if (SDL_VideoInit("offscreen") != 0) return static_cast<SDL_Renderer*>(nullptr);
            SDL_Window* w =
                SDL_CreateWindow("canvas", 0, 0, 640, 1136, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            return w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        }();
        return renderer;
    }
    std::vector<Uint32> pixels() {
        std::vector<Uint32> out(640 * 1136);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), 640 * 4);
        return out;
    }
    // The frame drawn whole, straight into the window.
    std::vector<Uint32> drawnWhole() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        // Clears the whole target, whatever viewport or clip rectangle an earlier draw left, so
        // nothing of the previous frame stays in the result.
        SDL_RenderClear(renderer);
        scene->draw(stage->root(), 640, 1136, 320, 568);
        return pixels();
    }
};

TEST(Present, AFrameDrawnOnlyWhereItChangedEqualsTheFrameDrawnWhole) {
    test::TempDir dir;
    const std::string pic = writePicture(dir.path());
    // Small changes that each strain the patching. Moving by 7.25 points is 14.5 pixels, so edges
    // fall inside a pixel. The bar slides from 10..310 to -30..270, and through its clip only the
    // strip from 0 to 10 is newly filled. The added dot is placed relative to its group, at 190,
    // 380 on the canvas.
    struct Case {
        const char* change;
        std::function<void(SceneNodes&)> apply;
    } cases[] = {
        {"a button pops", [](SceneNodes& s) { s.group->xScale = s.group->yScale = 0.6; }},
        {"a picture moves", [](SceneNodes& s) { s.group->x -= 7.25; }},
        {"a dot fades over the card", [](SceneNodes& s) { s.dot->alpha = 0.35; }},
        {"a text is re-tinted", [](SceneNodes& s) { s.label->tint = Color::rgb(20, 20, 20); }},
        {"a dot is added", [](SceneNodes& s) { newCircle(s.group.get(), -30, 50, 8); }},
        {"a dot is removed", [](SceneNodes& s) { s.dot->removeSelf(); }},
        {"a stroke thickens", [](SceneNodes& s) { s.card->strokeWidth = 9; }},
        {"a clipped bar slides", [](SceneNodes& s) { s.bar->x -= 40; }},
        {"a hidden group shows", [](SceneNodes& s) { s.hidden->isVisible = true; }},
        {"a line turns", [](SceneNodes& s) { s.line->rotation = 3; }},
    };
    for (const auto& c : cases) {
        Canvas cv;
        if (!cv.renderer) GTEST_SKIP() << "no OpenGL without a display here: " << SDL_GetError();
        // Declared after the canvas, so these handles are released before the stage, resources and
        // textures go.
        SceneNodes s(*cv.res, cv.stage->root(), pic);
        DrawState before, after;
        before.capture(cv.stage->root(), cv.textures->generation());
        // The first draw covers the full canvas, which gives the copy a complete frame for the
        // later, partial draw to build on.
        ASSERT_TRUE(cv.copy->draw(cv.stage->root(), 640, 1136, 320, 568, {{0, 0, 640, 1136}}));
        EXPECT_TRUE(cv.pixels() == cv.drawnWhole()) << "the first copy is the whole frame";
        c.apply(s);
        after.capture(cv.stage->root(), cv.textures->generation());
        // No value means that the area cannot be told and everything must be drawn; an empty area
        // means that nothing changed. Neither may come out here.
        auto area = after.changedArea(before);
        ASSERT_TRUE(area) << c.change;
        EXPECT_FALSE(area->empty()) << c.change;
        // Under half the canvas, 90,880 square points, so the comparison below is really about a
        // partial draw.
        EXPECT_LT(area->w * area->h, 320 * 568 / 2) << c.change << ": a small area";
        const DamagePlan plan = planDamage(after.changedAreas(before), 640, 1136, 320, 568);
        ASSERT_FALSE(plan.whole) << c.change;
        ASSERT_TRUE(cv.copy->draw(cv.stage->root(), 640, 1136, 320, 568, plan.rects));
        // Read before drawnWhole(), which clears and redraws the same window; the other way round
        // the frame would be compared with itself.
        const auto partial = cv.pixels();
        const auto whole = cv.drawnWhole();
        // Where the two differ, for the failure message.
        int wrong = 0, x0 = 640, y0 = 1136, x1 = -1, y1 = -1;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == partial[i]) continue;
            // Pixels are stored row after row, 640 to a row: index 1300 is x = 20, y = 2.
            const int x = static_cast<int>(i % 640), y = static_cast<int>(i / 640);
            ++wrong;
            // The box starts inside out, with its least corner at 640, 1136 and its greatest at
            // -1, -1, so the first wrong pixel sets all four sides.
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        EXPECT_EQ(wrong, 0) << c.change << ": wrong pixels in " << x0 << "," << y0 << " - " << x1
                            << "," << y1 << " for a change in " << area->x << "," << area->y << " "
                            << area->w << " x " << area->h << " points";
    }
}

TEST(Present, ChangedAreaCoversOldAndNewPlacesAndGivesUpOnReordering) {
    test::TempDir dir;
    Canvas cv;
    if (!cv.renderer) GTEST_SKIP() << "no OpenGL without a display here: " << SDL_GetError();
    SceneNodes s(*cv.res, cv.stage->root(), writePicture(dir.path()));
    DrawState before, after;
    before.capture(cv.stage->root(), cv.textures->generation());
    // Two captures of an untouched stage, to tell "nothing changed" from "cannot tell": the result
    // has a value, and that value is empty.
    after.capture(cv.stage->root(), cv.textures->generation());
    ASSERT_TRUE(after.changedArea(before));
    EXPECT_TRUE(after.changedArea(before)->empty()) << "nothing changed";

    s.dot->x = 40;  // from 120..180 to 10..70 across
    after.capture(cv.stage->root(), cv.textures->generation());
    auto area = after.changedArea(before);
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->x, 10);
    EXPECT_DOUBLE_EQ(area->x + area->w, 180);

    // The earlier capture is kept, so the dot's move is still part of the difference; the new
    // order must win over it.
    s.card->toFront();
    after.capture(cv.stage->root(), cv.textures->generation());
    EXPECT_FALSE(after.changedArea(before)) << "a new drawing order redraws everything";
    // Captured after the reordering, so that the texture generation, raised by one below, is the
    // only difference left.
    DrawState same;
    same.capture(cv.stage->root(), cv.textures->generation());
    after.capture(cv.stage->root(), cv.textures->generation() + 1);
    EXPECT_FALSE(after.changedArea(same)) << "new texture pixels redraw everything";
}

TEST(Present, APictureDecodedAfterItsFrameIsDrawnAgain) {
    // Windowed start-up sizes pictures first and fills their texture after the first
    // present; the same id then shows new pixels and the frame must be drawn again.
    test::TempDir dir;
    const std::string pic = writePicture(dir.path());
    Scene s(pic);
    // A second path, because the scene has already loaded picture.png, before deferring was
    // switched on.
    std::filesystem::copy_file(pic, dir.path() / "late.png");
    s.rt->resources().setDeferDecoding(true);
    auto late =
        newImage(s.rt->resources(), &s.rt->stage().root(), (dir.path() / "late.png").string());
    s.rt->resources().setDeferDecoding(false);
    ASSERT_TRUE(late);
    late->x = 40, late->y = 40;
    EXPECT_TRUE(s.rt->presentIfChanged());
    EXPECT_FALSE(s.rt->presentIfChanged());
    // Just the one picture asked for while deferring was on. No node is touched between the last
    // present and the next check, so only the new texture pixels can call for a redraw.
    ASSERT_EQ(s.rt->resources().decodeDeferred(), 1u);
    EXPECT_TRUE(s.rt->hasUnpresentedChanges());
    EXPECT_TRUE(s.rt->presentIfChanged());
}

// A piece of the atlas: a 200 x 120 picture with a pattern of its own, half of them partly
// transparent, so a piece sampled from the wrong rows or from a lost copy shows.
SDL_Surface* atlasPiece(int i) {
    // The caller owns the surface and frees it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 120, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // Odd pieces get an alpha from 128 to 255 that repeats along the diagonal: x = 3, y =
            // 4 gives 135. Even pieces are opaque.
            const Uint32 a = i % 2 ? 128 + ((x + y) & 127) : 255;
            const Uint32 r = (x * 5 + i * 40) & 255, g = (y * 9 + i * 17) & 255;
            const Uint32 b = ((x ^ y) + i * 3) & 255;
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] =
                a << 24 | r << 16 | g << 8 | b;
        }
    return s;
}

// Pieces packed one after another make an atlas page grow from a quarter of its height to
// all of it; each time it grows, the pieces packed before draw exactly as they did before,
// on the software renderer and on OpenGL.
TEST(Atlas, APageThatGrowsDrawsItsPiecesAsBefore) {
    // Set here as well, since this test may run alone and the software renderer's textures are
    // made before any Canvas exists.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Surface* canvas =
        SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(canvas);
    SDL_Renderer* software = SDL_CreateSoftwareRenderer(canvas);
    ASSERT_TRUE(software);
    struct Renderer {
        const char* name;
        SDL_Renderer* renderer;
    } renderers[] = {{"software", software}, {"opengl", Canvas::window()}};
    for (const auto& [name, renderer] : renderers) {
        // The software renderer comes first, so a machine without OpenGL still checks it.
        if (!renderer) GTEST_SKIP() << "no OpenGL without a display here: " << SDL_GetError();
        auto textures = std::make_unique<TextureStore>(renderer);
        SceneRenderer scene(renderer, *textures);
        auto root = std::make_shared<Node>(Node::Kind::Group);
        // A shape over the pieces: shapes draw with the atlas's white block, which moves too.
        auto veil = newRoundedRect(root.get(), 160, 284, 300, 500, 30);
        veil->tint = Color{40, 200, 90, 70};
        const auto draw = [&] {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            scene.draw(*root, 640, 1136, 320, 568);
            std::vector<Uint32> out(640 * 1136);
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), 640 * 4);
            return out;
        };
        // The shape alone, before the first piece is added.
        std::vector<Uint32> before = draw();
        int grown = 0;
        for (int i = 0; i < 27; ++i) {
            // Read before the piece is added, to see afterwards whether adding it made the page
            // grow.
            const int rows = textures->pageRows();
            SDL_Surface* s = atlasPiece(i);
            // The flag is true for just those pieces that atlasPiece makes fully opaque.
            const int id = textures->add(s, i % 2 == 0);
            SDL_FreeSurface(s);
            ASSERT_GE(id, 0) << name;
            // A piece with a texture of its own would take no room on the page, and the test would
            // no longer make it grow.
            ASSERT_FALSE(textures->get(id).own) << name << ": piece " << i << " is packed";
            auto piece = std::make_shared<Node>(Node::Kind::Image);
            piece->textureId = id;
            // Half the picture's 200 x 120 pixels, so at two pixels a point it is drawn at its own
            // size. The quarter point added to x and y below is half a pixel.
            piece->contentWidth = 100, piece->contentHeight = 60;
            // Three columns of nine, a little off the pixel grid so that filtering mixes rows.
            piece->x = 50.25 + 100 * (i % 3), piece->y = 30.25 + 60 * (i / 3);
            root->insert(piece);
            // A newly inserted child lies on top; sent to the back, it leaves the shape over all
            // the pieces.
            piece->toBack();
            // The first piece is left out, as no earlier piece could have been harmed. For the
            // others the new piece is hidden while comparing, because the picture taken before
            // does not have it.
            if (i > 0 && textures->pageRows() > rows) {
                ++grown;
                piece->isVisible = false;
                EXPECT_TRUE(draw() == before) << name << ": the page grew for piece " << i;
                piece->isVisible = true;
            }
            // Drawn again with the new piece showing, as the picture to hold the next round
            // against.
            before = draw();
        }
        EXPECT_EQ(grown, 2) << name << ": 256 to 512 to 1024 rows";
        EXPECT_EQ(textures->pageRows(), 1024) << name;
        // The textures go before the renderer that made them (the software one goes next).
        textures.reset();
    }
    // The renderer draws into the surface, so it goes first.
    SDL_DestroyRenderer(software);
    SDL_FreeSurface(canvas);
}

}  // namespace
}  // namespace kb
