#pragma once

// The only engine header that knows SDL exists; it forward-declares what it needs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/damage.h"
#include "engine/node.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace kb {

// Where a texture id's pixels are: a texture and the sub-rectangle of it in 0..1.
struct TextureRef {
    SDL_Texture* texture = nullptr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    bool own = true;       // a texture of its own (not packed into an atlas page)
    bool opaque = false;   // every pixel opaque: may be drawn without blending
    bool evicted = false;  // its pixels were released; `use` brings them back
};

// Owns every texture of one renderer; textures are addressed by small integer ids. Small
// pictures and texts are packed into shared atlas pages, so a screen of tiles, keys and
// letters draws in a few batches; large pictures get a texture of their own. A page starts a
// quarter high and grows (its pieces copied into a taller texture) as it fills, so a few
// screens' worth of pieces do not hold a whole page's memory.
class TextureStore {
  public:
    explicit TextureStore(SDL_Renderer* renderer);
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    // Uploads a surface (not taken over); -1 when the renderer refuses it.
    int add(SDL_Surface* surface, bool opaque);
    // An id whose pixels come later (fill); until then it draws nothing.
    int reserve();
    // Gives a reserved id its pixels; false when the renderer refuses them.
    bool fill(int id, SDL_Surface* surface, bool opaque);
    TextureRef get(int id) const;
    // The texture of `id` for drawing: an evicted one is first brought back through
    // `onRestore`, so a picture that returns to the screen is never blank.
    TextureRef use(int id);
    // Releases the pixels of a picture that has a texture of its own (atlas pieces stay); the
    // id stays valid and `use` restores it. False for packed, reserved or unknown ids.
    bool evict(int id);
    std::function<void(int id)> onRestore;
    // Textures of their own that hold pixels now (the large pictures).
    size_t ownCount() const;
    // A white pixel in an atlas page: untextured shapes batch with the pictures around them.
    TextureRef white();
    SDL_Renderer* renderer() const { return renderer_; }
    // Grows whenever an id gets pixels (a new texture, or a reserved one filled), so a frame
    // that shows a late decode is drawn again.
    uint64_t generation() const { return generation_; }
    // Pixel rows of every atlas page together (each page is 1024 pixels wide).
    int pageRows() const;
    // Destroys the textures of pages that grew; called between frames, as a frame drawing
    // when its page grew may still have pieces of the old texture queued.
    void dropOutgrownPages();

  private:
    struct Page {
        SDL_Texture* texture = nullptr;
        int rows = 0;  // the texture's height
        int shelfX = 0, shelfY = 0, shelfH = 0;
    };
    bool pack(int w, int h, int& page, int& x, int& y);
    // A transparent page texture `rows` high; nullptr when the renderer refuses it.
    SDL_Texture* newPage(int rows);
    // Copies page `i` into a texture at least `rows` high; false (the page unchanged) when the
    // renderer cannot draw into a texture.
    bool grow(size_t i, int rows);
    SDL_Renderer* renderer_;
    bool canGrow_ = false;
    std::vector<TextureRef> refs_;
    std::vector<SDL_Texture*> owned_;
    std::vector<Page> pages_;
    std::vector<SDL_Texture*> outgrown_;
    int white_ = -1;
    uint64_t generation_ = 0;
};

// Draw statistics of the last frame.
struct RenderStats {
    int objects = 0;
    int batches = 0;
    int vertices = 0;
};

// Draws a display tree with batched geometry. Objects whose effective alpha is 0 or that are
// invisible are skipped; opaque images at full alpha are drawn without blending.
class SceneRenderer {
  public:
    SceneRenderer(SDL_Renderer* renderer, TextureStore& textures);
    // Draws `root` stretched from the 320 × 568 canvas onto `pixelW` × `pixelH` pixels; with
    // `areaPx` (x, y, w, h in whole pixels) it draws only inside that rectangle; with
    // `clipToArea` false it draws, unclipped, only the objects that reach into it.
    void draw(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH,
              const int* areaPx = nullptr, bool clipToArea = true);
    // Draws `root` again inside each of `areas` (pixels of the same output), each cleared to
    // black first, so overlapping areas draw what a whole frame would; the stats are the sum.
    void drawAreas(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH,
                   const std::vector<PixelRect>& areas);
    const RenderStats& stats() const { return stats_; }

  private:
    struct Batch;
    void drawNode(const Node& n, const Affine& parent, double parentAlpha);
    void pushQuad(const TextureRef& tex, bool blend, const Affine& t, const Rect& box, Color c);
    void pushShape(const Node& n, const Affine& t, double alpha);
    void pushPolygon(const std::vector<Point>& pts, const Affine& t, Color c);
    void pushRing(const std::vector<Point>& outer, const std::vector<Point>& inner, const Affine& t,
                  Color c);
    void flush();
    // Sets the renderer's clip to the group clip `r` (nullptr: none) within the drawn area.
    void applyClip(const int* r);
    void setBatch(SDL_Texture* texture, bool blend);
    void pushVertex(const Point& p, Color c, float u, float v);

    SDL_Renderer* renderer_;
    TextureStore& textures_;
    RenderStats stats_;
    double sx_ = 1, sy_ = 1;
    SDL_Texture* curTexture_ = nullptr;
    TextureRef white_;
    bool curBlend_ = true;
    std::vector<float> xy_;
    std::vector<uint8_t> rgba_;  // 4 bytes per vertex
    std::vector<float> uv_;
    struct ClipState;
    std::vector<Rect> clipStack_;
    bool hasArea_ = false;
    bool clipArea_ = true;
    bool cull_ = false;  // objects outside the area are left out (not on the software renderer)
    int area_[4] = {0, 0, 0, 0};
};

// The changed areas drawn on the software renderer. Its scaled copies sample their source
// from where the clip cuts them, so a picture drawn clipped differs, pixel by pixel, from the
// same picture drawn whole. Here each area is drawn unclipped into a scratch picture, with
// only the objects that reach it, and then copied 1:1 into place.
class SoftwareAreas {
  public:
    SoftwareAreas(SDL_Renderer* renderer, SceneRenderer& scene)
        : renderer_(renderer), scene_(scene) {}
    ~SoftwareAreas();
    SoftwareAreas(const SoftwareAreas&) = delete;
    SoftwareAreas& operator=(const SoftwareAreas&) = delete;
    // Draws `areas` (pixels of the canvas, which lies at `x`, `y` of the renderer's target, at
    // `pixelW` × `pixelH`) and copies them into the target. False, with nothing drawn, when
    // the renderer has no scratch picture to draw into.
    bool draw(const Node& root, int x, int y, int pixelW, int pixelH, double canvasW,
              double canvasH, const std::vector<PixelRect>& areas);

  private:
    SDL_Renderer* renderer_;
    SceneRenderer& scene_;
    SDL_Texture* texture_ = nullptr;
    int w_ = 0, h_ = 0;
};

// A copy of the last presented frame in a texture, so that a small change is drawn only where
// it is: the copy is drawn again inside the changed area and then copied to the window.
class FrameCopy {
  public:
    FrameCopy(SDL_Renderer* renderer, SceneRenderer& scene);
    ~FrameCopy();
    FrameCopy(const FrameCopy&) = delete;
    FrameCopy& operator=(const FrameCopy&) = delete;

    // Brings the copy up to `root` (whole when it is stale or of another size, else only inside
    // `areas`, in its pixels) and copies it onto the renderer's own target. False, with
    // nothing drawn, when the renderer has no texture to draw into; the caller draws whole.
    bool draw(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH,
              const std::vector<PixelRect>& areas);
    // The next draw draws the whole frame (the window was drawn without the copy).
    void invalidate() { valid_ = false; }

  private:
    SDL_Renderer* renderer_;
    SceneRenderer& scene_;
    SDL_Texture* texture_ = nullptr;
    int w_ = 0, h_ = 0;
    bool valid_ = false;
    bool failed_ = false;
};

}  // namespace kb
