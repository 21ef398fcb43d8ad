#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/node.h"

namespace kb {

class TextureStore;
class PictureDecoder;

// A loaded texture: its id in the texture store and its size in pixels.
struct TextureInfo {
    int id = -1;
    int pixelW = 0, pixelH = 0;
    bool opaque = false;
};

// One asked-for picture (Resources::requestPicture).
struct PictureRequest {
    // The file to decode: relative to the asset directory, or absolute (a download).
    std::string path;
    // The name the picture is kept and shown under, when it is not `path`: a download decoded
    // from its incoming file before it is moved to its own name.
    std::string cacheAs;
    // The size it is drawn at, in points (0: not known); a picture with more than twice the
    // pixels that needs is decoded scaled down to that.
    double drawnW = 0, drawnH = 0;
};
// The answer to a requestPicture: the texture, or nothing and the reason (logged by the
// caller as it sees fit).
using PictureReady =
    std::function<void(std::optional<TextureInfo> picture, const std::string& why)>;

// A picture on its way. Destroying or cancelling it drops the answer: its callback never runs.
// detach() lets it run to its end with nobody holding it.
class PictureCall {
  public:
    struct Slot {
        PictureReady ready;
    };
    PictureCall() = default;
    explicit PictureCall(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    PictureCall(PictureCall&&) noexcept = default;
    PictureCall& operator=(PictureCall&& other) noexcept {
        if (this != &other) cancel(), slot_ = std::move(other.slot_);
        return *this;
    }
    ~PictureCall() { cancel(); }
    void cancel() {
        if (slot_) slot_->ready = nullptr;
        slot_.reset();
    }
    void detach() { slot_.reset(); }
    // True while the answer has neither arrived nor been cancelled.
    bool pending() const { return slot_ && slot_->ready; }

  private:
    std::shared_ptr<Slot> slot_;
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

    // Whether an image file can be shown: decodes it into the cache (so showing it next costs
    // nothing) and says whether that worked.
    bool imageExists(const std::string& path);

    // The one way to a picture that came from outside (a download, a file the browser fetched):
    // asks for it and is told when it is there. The header is checked first (PNG or JPEG only,
    // at most kPictureMaxSide a side and kPictureMaxPixels in all; engine/picture_check.h), the
    // pixels are decoded once, off the frame where the platform has threads, scaled down to
    // twice the drawn size when they are more, and kept under `cacheAs` (or `path`), where
    // image() and cachedImage() then find them. `ready` runs from pollPictures(), never inside
    // this call, also when the answer is known at once (already decoded, or refused). A
    // picture no screen shows is forgotten by releaseUnusedPictures and decoded again when it
    // is asked for again.
    PictureCall requestPicture(PictureRequest request, PictureReady ready);
    // Delivers the pictures decoded since the last call (the frame calls it once a frame).
    // Never waits for a decode.
    void pollPictures();
    // Pictures asked for whose answer has not run yet (cancelled ones not counted).
    size_t pendingPictures() const;
    // The cached texture of `path` when it is decoded already; never decodes.
    std::optional<TextureInfo> cachedImage(const std::string& path) const;
    // Forgets the cached image of `path`, so the next image() reads the file again: for a
    // download that replaced the file under the same name. Nodes showing the old picture keep it.
    void forgetImage(const std::string& path) {
        images_.erase(path);
        requestedLimits_.erase(path);
    }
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
    // Pictures decoded through requestPicture: the pixel limits they were decoded for.
    std::map<std::string, std::pair<int, int>> requestedLimits_;
    struct WaitingPicture {
        uint64_t decodeId = 0;  // 0: answered from the cache or refused, at the next poll
        std::string key;
        std::pair<int, int> limits;
        std::shared_ptr<PictureCall::Slot> slot;
        std::optional<TextureInfo> answer;
        std::string why;
    };
    std::vector<WaitingPicture> waiting_;
    std::unique_ptr<PictureDecoder> decoder_;
};

}  // namespace kb
