#pragma once

// The only engine header that knows SDL exists; it forward-declares what it needs.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/node.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace kb {

// Owns every texture of one renderer; textures are addressed by small integer ids.
class TextureStore {
  public:
    explicit TextureStore(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    // Uploads a surface (not taken over); -1 when the renderer refuses it.
    int add(SDL_Surface* surface, bool opaque);
    SDL_Texture* get(int id) const;
    SDL_Renderer* renderer() const { return renderer_; }

  private:
    SDL_Renderer* renderer_;
    std::vector<SDL_Texture*> textures_;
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
    // Draws `root` stretched from the 320 × 568 canvas onto `pixelW` × `pixelH` pixels.
    void draw(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH);
    const RenderStats& stats() const { return stats_; }

  private:
    struct Batch;
    void drawNode(const Node& n, const Affine& parent, double parentAlpha);
    void pushQuad(int texture, bool blend, const Affine& t, const Rect& box, Color c);
    void pushShape(const Node& n, const Affine& t, double alpha);
    void pushPolygon(const std::vector<Point>& pts, const Affine& t, Color c);
    void pushRing(const std::vector<Point>& outer, const std::vector<Point>& inner, const Affine& t,
                  Color c);
    void flush();
    void setBatch(int texture, bool blend);

    SDL_Renderer* renderer_;
    TextureStore& textures_;
    RenderStats stats_;
    double sx_ = 1, sy_ = 1;
    int curTexture_ = -2;
    bool curBlend_ = true;
    std::vector<float> xy_;
    std::vector<uint8_t> rgba_;  // 4 bytes per vertex
    std::vector<float> uv_;
    struct ClipState;
    std::vector<Rect> clipStack_;
};

}  // namespace kb
