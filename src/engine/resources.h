#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/node.h"

namespace kb {

class TextureStore;

// A loaded texture: its id in the texture store and its size in pixels.
struct TextureInfo {
    int id = -1;
    int pixelW = 0, pixelH = 0;
    bool opaque = false;
};

// Images, fonts and rasterised texts, each loaded once and cached (large pictures of screens
// that are gone are released; see releaseUnusedPictures).
// Paths are relative to the asset directory. Everything fails soft: a missing image is an
// empty optional, a missing font falls back to the app font, then to a built-in face.
class Resources {
  public:
    // `pixelScale` is how many texture pixels one point gets (2 for the 640 × 1136 canvas).
    Resources(std::filesystem::path assetDir, TextureStore& textures, double pixelScale = 2.0);
    ~Resources();

    const std::filesystem::path& assetDir() const { return assetDir_; }
    double pixelScale() const { return pixelScale_; }

    // The texture of an image file, loaded on first use; nullopt if it cannot be loaded.
    std::optional<TextureInfo> image(const std::string& path);
    // While deferring, a PNG is sized from its header and decoded later by decodeDeferred():
    // for pictures created under the launch image, which hides them in the first frame.
    // Its node draws nothing until then; a file that then fails to decode stays blank (logged).
    void setDeferDecoding(bool on) { deferring_ = on; }
    bool deferDecoding() const { return deferring_; }
    // Decodes every deferred picture; returns how many there were.
    size_t decodeDeferred();

    // Releases the pixels of every large picture (one with a texture of its own) that no
    // object under `root` shows, visible or not: the pictures of screens that are gone. A
    // released picture keeps its id and is decoded again if an object shows it later.
    // Returns how many were released.
    size_t releaseUnusedPictures(const Node& root);

    // Whether an image file can be decoded (no texture is kept).
    bool imageExists(const std::string& path);
    // Forgets the cached image of `path`, so the next image() reads the file again: for a
    // download that replaced the file under the same name. Nodes showing the old picture keep it.
    void forgetImage(const std::string& path) { images_.erase(path); }
    // The rasterised text, cached by (text, font, size, wrap width, alignment, outline). White
    // glyphs: colour comes from the node's tint. Empty text gives a texture-less 0-width result.
    // An outline of `outline` points grows every glyph into one solid silhouette that much
    // wider on every side (the texture grows by twice the outline); one-line texts only, a
    // wrapped text is drawn plain (logged).
    TextureInfo text(const std::string& text, const std::string& font, double size,
                     double wrapWidth, TextAlign align, double outline = 0);
    // Measures text in points without keeping a texture when none is cached yet.
    Point measureText(const std::string& text, const std::string& font, double size);

    // Whether `font` has a glyph for every character of `utf8`.
    bool fontCovers(const std::string& font, const std::string& utf8);
    // The font file a font name maps to (through assets/fonts/fonts.json), empty if none.
    std::string fontFile(const std::string& font) const;

    // Counters for the steady-frame checks: how often anything was rasterised or decoded.
    uint64_t textRasterCount() const { return textRasters_; }
    uint64_t imageDecodeCount() const { return imageDecodes_; }

  private:
    struct FontHandle;
    FontHandle* openFont(const std::string& font, int pixelSize);
    // Asset paths are relative to the asset directory; downloads come as absolute paths.
    std::filesystem::path fullPath(const std::string& path) const;
    // Decodes a released picture into its old id again.
    void restore(int id);
    std::filesystem::path assetDir_;
    TextureStore& textures_;
    double pixelScale_;
    std::map<std::string, std::string> fontFiles_;
    std::map<std::string, std::optional<TextureInfo>> images_;
    std::map<std::tuple<std::string, std::string, int, int, int, int>, TextureInfo> texts_;
    std::map<std::pair<std::string, int>, std::unique_ptr<FontHandle>> fonts_;
    uint64_t textRasters_ = 0, imageDecodes_ = 0;
    bool deferring_ = false;
    std::vector<std::pair<int, std::string>> deferred_;  // texture id, path
    std::map<int, std::string> imagePaths_;              // texture id → image path
};

}  // namespace kb
