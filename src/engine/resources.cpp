#include "engine/resources.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <algorithm>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/media_libraries.h"
#include "engine/picture_check.h"
#include "engine/picture_decoder.h"
#include "engine/sdl_backend.h"
#include "platform/log.h"

namespace kb {

namespace {
// Used when neither the named font nor the app font can be opened, so text never vanishes.
constexpr const char* kSystemFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The desktop's plain sans face, for what should look like the system's own dialogs.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kAppFontName = "Boogaloo-Regular";

bool surfaceIsOpaque(SDL_Surface* s) {
    if (!s->format->Amask) return true;
    // Decoded pictures are 32-bit: read their alpha in place instead of copying them first.
    SDL_Surface* conv = s->format->BytesPerPixel == 4
                            ? s
                            : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!conv) return false;
    const uint32_t amask = conv->format->Amask;
    bool opaque = true;
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h && opaque; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) +
                                                      y * conv->pitch);
        for (int x = 0; x < conv->w; ++x)
            if ((row[x] & amask) != amask) {
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(conv);
    if (conv != s) SDL_FreeSurface(conv);
    return opaque;
}

// Pictures on the start-up path (the launch images) ship with an uncompressed twin beside the
// PNG, "<name>.bmp", made with the assets: SDL itself reads it in about a millisecond, where the
// PNG takes ten and the picture codecs first. Everything else, and a twin that does not read,
// goes through the codecs. Null (the reason in SDL_GetError) when nothing reads.
#ifdef __EMSCRIPTEN__
// The pixels of a picture of the page's first download, which the browser decoded while the
// code was still on its way (web/pre.js); null when it has none for `full`. Each is handed over
// once.
SDL_Surface* decodedByPage(const std::filesystem::path& full) {
    const std::string name = full.string();
    const int w = EM_ASM_INT(
        {
            var b = Module["kellabyDecoded"] && Module["kellabyDecoded"][UTF8ToString($0)];
            return b ? b.width : 0;
        },
        name.c_str());
    const int h = EM_ASM_INT(
        {
            var b = Module["kellabyDecoded"] && Module["kellabyDecoded"][UTF8ToString($0)];
            return b ? b.height : 0;
        },
        name.c_str());
    if (w <= 0 || h <= 0 || w > kPictureMaxSide || h > kPictureMaxSide) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    if (s->pitch != w * 4) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    const int copied = EM_ASM_INT(
        {
            var name = UTF8ToString($0);
            var b = Module["kellabyDecoded"][name];
            delete Module["kellabyDecoded"][name];
            try {
                var c = document.createElement("canvas");
                c.width = b.width;
                c.height = b.height;
                var ctx = c.getContext("2d", {willReadFrequently : true});
                ctx.drawImage(b, 0, 0);
                HEAPU8.set(ctx.getImageData(0, 0, b.width, b.height).data, $1);
                return 1;
            } catch (e) {
                return 0;
            } finally {
                if (b.close) b.close();
            }
        },
        name.c_str(), s->pixels);
    if (!copied) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}
#endif

SDL_Surface* decodePicture(const std::filesystem::path& full) {
#ifdef __EMSCRIPTEN__
    if (SDL_Surface* s = decodedByPage(full)) return s;
#endif
    if (full.extension() == ".png") {
        std::filesystem::path twin = full;
        twin.replace_extension(".bmp");
        std::error_code ec;
        if (std::filesystem::is_regular_file(twin, ec)) {
            if (SDL_Surface* s = SDL_LoadBMP(twin.string().c_str())) return s;
            logLine("images: cannot read \"" + twin.filename().string() +
                    "\", decoding the PNG: " + SDL_GetError());
        }
    }
    std::string why;
    SurfacePtr s = decodeCheckedPicture(full, 0, 0, why);
    if (!s) SDL_SetError("%s", why.c_str());
    return s.release();
}

int pixelLimit(double points, double pixelScale) {
    if (!(points > 0)) return 0;
    return static_cast<int>(std::ceil(std::min(points, 100000.0) * 2 * pixelScale));
}

// Whether a picture decoded for `have` serves a request for `want` (0: no limit).
bool limitsCover(std::pair<int, int> have, std::pair<int, int> want) {
    auto covers = [](int h, int w) { return h == 0 || (w != 0 && w <= h); };
    return covers(have.first, want.first) && covers(have.second, want.second);
}
}  // namespace

struct Resources::FontHandle {
    TTF_Font* font = nullptr;
    ~FontHandle() {
        if (font) fontEngine()->closeFont(font);
    }
};

Resources::Resources(std::filesystem::path assetDir, TextureStore& textures, double pixelScale)
    : assetDir_(std::move(assetDir)), textures_(textures), pixelScale_(pixelScale) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // "system" and "system-bold" name the desktop's own face; a missing file falls back to
    // the app font like any other.
    fontFiles_["system"] = kSystemFont;
    fontFiles_["system-bold"] = kSystemFallbackFont;
    textures_.onRestore = [this](int id) { restore(id); };
    std::ifstream in(assetDir_ / "fonts" / "fonts.json");
    if (!in) {
        logLine("fonts: no fonts/fonts.json; every font falls back to the system face");
        return;
    }
    try {
        auto j = nlohmann::json::parse(in);
        for (auto& [name, file] : j.items())
            if (file.is_string()) fontFiles_[name] = file.get<std::string>();
    } catch (const std::exception& e) {
        logLine(std::string("fonts: fonts.json unreadable: ") + e.what());
    }
}

Resources::~Resources() {
    textures_.onRestore = nullptr;
}

std::filesystem::path Resources::fullPath(const std::string& path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : assetDir_ / p;
}

std::string Resources::fontFile(const std::string& font) const {
    auto it = fontFiles_.find(font);
    return it == fontFiles_.end() ? std::string() : (assetDir_ / it->second).string();
}

Resources::FontHandle* Resources::openFont(const std::string& font, int pixelSize) {
    auto key = std::make_pair(font, pixelSize);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    auto h = std::make_unique<FontHandle>();
    const FontEngine* ttf = fontEngine();
    if (!ttf) return nullptr;
    std::string file = fontFile(font);
    if (!file.empty()) h->font = ttf->openFont(file.c_str(), pixelSize);
    if (!h->font && font != kAppFontName) {
        std::string app = fontFile(kAppFontName);
        if (!app.empty()) h->font = ttf->openFont(app.c_str(), pixelSize);
    }
    if (!h->font) h->font = ttf->openFont(kSystemFallbackFont, pixelSize);
    if (!h->font) logLine("fonts: cannot open any face for \"" + font + "\"");
    auto* raw = h.get();
    fonts_[key] = std::move(h);
    return raw;
}

size_t Resources::decodeDeferred() {
    auto pending = std::move(deferred_);
    deferred_.clear();
    for (auto& [id, path] : pending) {
        std::filesystem::path full = fullPath(path);
        SDL_Surface* s = decodePicture(full);
        ++imageDecodes_;
        if (!s) {
            logLine("images: cannot load \"" + path + "\": " + SDL_GetError());
            continue;
        }
        textures_.fill(id, s, surfaceIsOpaque(s));
        SDL_FreeSurface(s);
    }
    return pending.size();
}

std::optional<TextureInfo> Resources::image(const std::string& path) {
    auto it = images_.find(path);
    if (it != images_.end()) return it->second;
    std::optional<TextureInfo> result;
    if (deferring_) {
        std::filesystem::path full = fullPath(path);
        if (const auto header = checkPictureFile(full);
            header && header->format == PictureFormat::Png) {
            int id = textures_.reserve();
            deferred_.emplace_back(id, path);
            imagePaths_[id] = path;
            images_[path] = TextureInfo{id, header->width, header->height, false};
            return images_[path];
        }
    }
    // Paths come from the game's own tables and from downloads in the documents directory;
    // absolute paths are allowed for the latter.
    std::filesystem::path full = fullPath(path);
    SDL_Surface* s = decodePicture(full);
    ++imageDecodes_;
    if (!s) {
        logLine("images: cannot load \"" + path + "\": " + SDL_GetError());
        // A file that is not there yet may still come (the browser page fetches most assets
        // after the start): only a file that is there and broken is remembered as such.
        std::error_code ec;
        if (!std::filesystem::exists(full, ec)) return result;
    } else {
        bool opaque = surfaceIsOpaque(s);
        int id = textures_.add(s, opaque);
        if (id >= 0) {
            result = TextureInfo{id, s->w, s->h, opaque};
            imagePaths_[id] = path;
        }
        SDL_FreeSurface(s);
    }
    images_[path] = result;
    return result;
}

namespace {
void collectTextureIds(const Node& n, std::vector<int>& ids) {
    if (n.textureId >= 0) ids.push_back(n.textureId);
    for (const NodePtr& c : n.children()) collectTextureIds(*c, ids);
}
}  // namespace

size_t Resources::releaseUnusedPictures(const Node& root) {
    std::vector<int> shown;
    collectTextureIds(root, shown);
    std::sort(shown.begin(), shown.end());
    size_t released = 0;
    for (auto it = imagePaths_.begin(); it != imagePaths_.end();) {
        const int id = it->first;
        if (std::binary_search(shown.begin(), shown.end(), id) || !textures_.evict(id)) {
            ++it;
            continue;
        }
        ++released;
        // A picture from outside is forgotten rather than decoded again on the frame when it
        // returns: the next request decodes it the same checked, scaled way.
        const std::string path = it->second;
        if (auto limits = requestedLimits_.find(path); limits != requestedLimits_.end()) {
            if (auto cached = images_.find(path);
                cached != images_.end() && cached->second && cached->second->id == id)
                images_.erase(cached), requestedLimits_.erase(limits);
            it = imagePaths_.erase(it);
            continue;
        }
        ++it;
    }
    return released;
}

void Resources::restore(int id) {
    auto it = imagePaths_.find(id);
    if (it == imagePaths_.end()) return;
    SDL_Surface* s = decodePicture(fullPath(it->second));
    ++imageDecodes_;
    if (!s) {
        logLine("images: cannot load \"" + it->second + "\" again: " + SDL_GetError());
        return;
    }
    textures_.fill(id, s, surfaceIsOpaque(s));
    SDL_FreeSurface(s);
}

bool Resources::imageExists(const std::string& path) {
    return image(path).has_value();
}

std::optional<TextureInfo> Resources::cachedImage(const std::string& path) const {
    auto it = images_.find(path);
    if (it == images_.end() || !it->second) return std::nullopt;
    // A deferred picture has no pixels yet.
    for (const auto& d : deferred_)
        if (d.first == it->second->id) return std::nullopt;
    return it->second;
}

PictureCall Resources::requestPicture(PictureRequest request, PictureReady ready) {
    auto slot = std::make_shared<PictureCall::Slot>();
    slot->ready = std::move(ready);
    WaitingPicture w;
    w.key = request.cacheAs.empty() ? request.path : request.cacheAs;
    w.limits = {pixelLimit(request.drawnW, pixelScale_), pixelLimit(request.drawnH, pixelScale_)};
    w.slot = slot;
    const auto cached = cachedImage(w.key);
    const auto limits = requestedLimits_.find(w.key);
    if (cached && request.cacheAs.empty() &&
        (limits == requestedLimits_.end() || limitsCover(limits->second, w.limits))) {
        w.answer = cached;
    } else {
        if (!decoder_) decoder_ = std::make_unique<PictureDecoder>();
        w.decodeId = decoder_->submit(fullPath(request.path), w.limits.first, w.limits.second);
    }
    waiting_.push_back(std::move(w));
    return PictureCall(slot);
}

void Resources::pollPictures() {
    if (waiting_.empty()) return;
    if (decoder_) {
        decoder_->poll([this](PictureDecoder::Result& r) {
            for (WaitingPicture& w : waiting_) {
                if (w.decodeId != r.id) continue;
                w.decodeId = 0;
                ++imageDecodes_;
                if (!r.surface) {
                    w.why = r.why;
                    break;
                }
                const bool opaque = surfaceIsOpaque(r.surface.get());
                const int id = textures_.add(r.surface.get(), opaque);
                if (id < 0) {
                    w.why = std::string("the renderer refuses the picture: ") + SDL_GetError();
                    break;
                }
                w.answer = TextureInfo{id, r.surface->w, r.surface->h, opaque};
                images_[w.key] = w.answer;
                imagePaths_[id] = w.key;
                requestedLimits_[w.key] = w.limits;
                break;
            }
        });
    }
    // Answered in the order asked; a callback may ask for more, which waits for the next poll.
    std::vector<WaitingPicture> answered;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->decodeId != 0) {
            ++it;
            continue;
        }
        answered.push_back(std::move(*it));
        it = waiting_.erase(it);
    }
    for (WaitingPicture& w : answered) {
        if (!w.slot->ready) continue;
        PictureReady ready = std::move(w.slot->ready);
        w.slot->ready = nullptr;
        ready(w.answer, w.why);
    }
}

size_t Resources::pendingPictures() const {
    size_t n = 0;
    for (const WaitingPicture& w : waiting_)
        if (w.slot->ready) ++n;
    return n;
}

namespace {
// Renders `text` white, one line or wrapped at `wrapPx`; nullptr (logged by the caller) when
// the font refuses it.
SDL_Surface* renderWhite(TTF_Font* font, const std::string& text, int wrapPx) {
    SDL_Color white{255, 255, 255, 255};
    const bool multi = wrapPx > 0 || text.find('\n') != std::string::npos;
    const FontEngine& ttf = *fontEngine();
    return multi ? ttf.renderBlendedWrapped(font, text.c_str(), white, static_cast<Uint32>(wrapPx))
                 : ttf.renderBlended(font, text.c_str(), white);
}

// One line of text with an outline of `outlinePx`: the font's stroked glyphs are rings around
// each contour, so the plain glyphs are laid into them to make one solid silhouette.
SDL_Surface* renderOutlined(TTF_Font* font, const std::string& text, int outlinePx) {
    const FontEngine& ttf = *fontEngine();
    ttf.setOutline(font, outlinePx);
    SDL_Surface* ring = renderWhite(font, text, 0);
    // The face is shared by every text of this size: leave it as it was found.
    ttf.setOutline(font, 0);
    if (!ring) return nullptr;
    SDL_Surface* fill = renderWhite(font, text, 0);
    if (fill) {
        SDL_Rect at{outlinePx, outlinePx, fill->w, fill->h};
        SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(fill, nullptr, ring, &at);
        SDL_FreeSurface(fill);
    }
    return ring;
}
}  // namespace

TextureInfo Resources::text(const std::string& text, const std::string& font, double size,
                            double wrapWidth, TextAlign align, double outline) {
    int px = std::max(1, static_cast<int>(std::lround(size * pixelScale_)));
    int wrapPx = static_cast<int>(std::lround(wrapWidth * pixelScale_));
    int outlinePx = std::max(0, static_cast<int>(std::lround(outline * pixelScale_)));
    auto key = std::make_tuple(text, font, px, wrapPx, static_cast<int>(align), outlinePx);
    if (auto it = texts_.find(key); it != texts_.end()) return it->second;
    TextureInfo info;
    FontHandle* f = openFont(font, px);
    if (f && f->font) {
        if (text.empty()) {
            info.pixelW = 0;
            info.pixelH = fontEngine()->fontHeight(f->font);
        } else {
            fontEngine()->setWrappedAlign(f->font,
                                          align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                          : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                      : TTF_WRAPPED_ALIGN_LEFT);
            // An outlined face has taller lines, so the rows of a wrapped text would no longer
            // meet their fill: only one-line texts get the outline.
            const bool oneLine = wrapPx <= 0 && text.find('\n') == std::string::npos;
            if (outlinePx > 0 && !oneLine)
                logLine("text: no outline for the wrapped text \"" + text + "\"");
            SDL_Surface* s = outlinePx > 0 && oneLine ? renderOutlined(f->font, text, outlinePx)
                                                      : renderWhite(f->font, text, wrapPx);
            ++textRasters_;
            if (!s) {
                logLine("text: cannot render \"" + text + "\": " + SDL_GetError());
            } else {
                info.id = textures_.add(s, false);
                info.pixelW = s->w;
                info.pixelH = s->h;
                SDL_FreeSurface(s);
            }
        }
    }
    texts_[key] = info;
    return info;
}

Point Resources::measureText(const std::string& text, const std::string& font, double size) {
    const int px = std::max(1, static_cast<int>(std::lround(size * pixelScale_)));
    const auto key = std::make_tuple(text, font, px, 0, static_cast<int>(TextAlign::Left), 0);
    if (auto it = texts_.find(key); it != texts_.end())
        return Point{it->second.pixelW / pixelScale_, it->second.pixelH / pixelScale_};
    // Sized from the font alone: a text box measures every character it lays out, and a
    // texture kept for each of those would grow with every key typed.
    FontHandle* f = openFont(font, px);
    if (!f || !f->font) return Point{0, 0};
    int w = 0, h = fontEngine()->fontHeight(f->font);
    if (!text.empty() && fontEngine()->sizeUtf8(f->font, text.c_str(), &w, &h) != 0) {
        // What cannot be sized cannot be drawn either; the drawing path logs it.
        return Point{0, 0};
    }
    return Point{w / pixelScale_, h / pixelScale_};
}

bool Resources::fontCovers(const std::string& font, const std::string& utf8) {
    FontHandle* f = openFont(font, 20);
    if (!f || !f->font) return false;
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = 0;
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > utf8.size()) return false;
        cp = len == 1 ? c : c & (0xff >> (len + 1));
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3f);
        i += static_cast<size_t>(len);
        if (cp == '\n' || cp == ' ') continue;
        if (!fontEngine()->glyphIsProvided32(f->font, cp)) return false;
    }
    return true;
}

}  // namespace kb
