#include "engine/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/draw_state.h"
#include "platform/log.h"

namespace kb {

namespace {
constexpr int kPageSize = 1024;  // a page's width, and the height it may grow to
constexpr int kFirstRows = 256;  // a new page's height, doubled as it fills
constexpr int kMaxPacked = 256;  // larger pictures get a texture of their own
// Transparent pixels kept on each side of a packed picture.
constexpr int kPad = 2;
}  // namespace

TextureStore::TextureStore(SDL_Renderer* renderer) : renderer_(renderer) {
    // Growing a page draws the old one into the new; without textures to draw into, every
    // page is made whole at once.
    SDL_RendererInfo info;
    canGrow_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
               (info.flags & SDL_RENDERER_TARGETTEXTURE);
}

TextureStore::~TextureStore() {
    for (auto* t : owned_)
        if (t) SDL_DestroyTexture(t);
    for (auto& p : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    dropOutgrownPages();
}

SDL_Texture* TextureStore::newPage(int rows) {
    SDL_Texture* t = SDL_CreateTexture(
        renderer_, SDL_PIXELFORMAT_ARGB8888,
        canGrow_ ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STATIC, kPageSize, rows);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Start transparent so padding never shows.
    std::vector<Uint32> clear(static_cast<size_t>(kPageSize) * 64, 0);
    for (int row = 0; row < rows; row += 64) {
        SDL_Rect r{0, row, kPageSize, std::min(64, rows - row)};
        SDL_UpdateTexture(t, &r, clear.data(), kPageSize * 4);
    }
    return t;
}

bool TextureStore::grow(size_t i, int rows) {
    Page& p = pages_[i];
    int want = p.rows;
    while (want < rows) want *= 2;
    want = std::min(want, kPageSize);
    SDL_Texture* t = canGrow_ ? newPage(want) : nullptr;
    if (!t) return false;
    // A copy pixel for pixel: no blending, no filtering.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeNearest);
    const SDL_Rect old{0, 0, kPageSize, p.rows};
    const bool copied = SDL_SetRenderTarget(renderer_, t) == 0 &&
                        SDL_RenderCopy(renderer_, p.texture, &old, &old) == 0;
    SDL_SetRenderTarget(renderer_, target);
    if (!copied) {
        logLine(std::string("renderer: atlas pages cannot grow, new ones are made whole: ") +
                SDL_GetError());
        SDL_DestroyTexture(t);
        SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
        canGrow_ = false;
        return false;
    }
    // The pieces keep their pixel rectangles; their v coordinates shrink by the ratio of two
    // powers of two, which is exact, so they sample the same texels as before.
    const float k = static_cast<float>(p.rows) / static_cast<float>(want);
    for (TextureRef& r : refs_) {
        if (r.own || r.texture != p.texture) continue;
        r.texture = t;
        r.v0 *= k, r.v1 *= k;
    }
    outgrown_.push_back(p.texture);
    p.texture = t;
    p.rows = want;
    return true;
}

void TextureStore::dropOutgrownPages() {
    for (auto* t : outgrown_) SDL_DestroyTexture(t);
    outgrown_.clear();
}

int TextureStore::pageRows() const {
    int rows = 0;
    for (const Page& p : pages_) rows += p.rows;
    return rows;
}

bool TextureStore::pack(int w, int h, int& page, int& x, int& y) {
    w += 2 * kPad, h += 2 * kPad;
    for (size_t i = 0; i < pages_.size(); ++i) {
        Page& p = pages_[i];
        if (p.shelfX + w > kPageSize) {
            p.shelfY += p.shelfH;
            p.shelfX = 0;
            p.shelfH = 0;
        }
        if (p.shelfY + h > kPageSize) continue;
        if (p.shelfY + h > p.rows && !grow(i, p.shelfY + h)) continue;
        x = p.shelfX + kPad, y = p.shelfY + kPad;
        p.shelfX += w;
        p.shelfH = std::max(p.shelfH, h);
        page = static_cast<int>(i);
        return true;
    }
    int rows = canGrow_ ? kFirstRows : kPageSize;
    while (rows < h) rows *= 2;
    SDL_Texture* t = newPage(std::min(rows, kPageSize));
    if (!t) return false;
    pages_.push_back(Page{t, std::min(rows, kPageSize), 0, 0, 0});
    return pack(w - 2 * kPad, h - 2 * kPad, page, x, y);
}

int TextureStore::add(SDL_Surface* surface, bool opaque) {
    int id = reserve();
    // On failure the id just reserved is still the last entry, so popping it leaves the other ids
    // unchanged.
    if (fill(id, surface, opaque)) return id;
    refs_.pop_back();
    return -1;
}

int TextureStore::reserve() {
    refs_.push_back(TextureRef{});
    return static_cast<int>(refs_.size()) - 1;
}

bool TextureStore::fill(int id, SDL_Surface* surface, bool opaque) {
    if (!surface || !renderer_ || id < 0 || id >= static_cast<int>(refs_.size())) return false;
    TextureRef ref;
    if (surface->w <= kMaxPacked && surface->h <= kMaxPacked) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        int page = -1, x = 0, y = 0;
        if (conv && pack(conv->w, conv->h, page, x, y)) {
            SDL_Texture* t = pages_[static_cast<size_t>(page)].texture;
            SDL_Rect r{x, y, conv->w, conv->h};
            SDL_LockSurface(conv);
            SDL_UpdateTexture(t, &r, conv->pixels, conv->pitch);
            SDL_UnlockSurface(conv);
            // Half a pixel in from the edge: linear filtering never reads a neighbour.
            const float k = 1.0f / kPageSize;
            const float kv = 1.0f / static_cast<float>(pages_[static_cast<size_t>(page)].rows);
            ref = TextureRef{t,
                             (x + 0.5f) * k,
                             (y + 0.5f) * kv,
                             (x + conv->w - 0.5f) * k,
                             (y + conv->h - 0.5f) * kv,
                             false,
                             opaque};
            SDL_FreeSurface(conv);
            refs_[static_cast<size_t>(id)] = ref;
            ++generation_;
            return true;
        }
        if (conv) SDL_FreeSurface(conv);
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
    if (!t) return false;
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    owned_.push_back(t);
    refs_[static_cast<size_t>(id)] = TextureRef{t, 0, 0, 1, 1, true, opaque};
    ++generation_;
    return true;
}

TextureRef TextureStore::get(int id) const {
    if (id < 0 || id >= static_cast<int>(refs_.size())) return TextureRef{};
    return refs_[static_cast<size_t>(id)];
}

TextureRef TextureStore::use(int id) {
    // A copy, so it has to be read again after onRestore has refilled the entry.
    TextureRef r = get(id);
    if (r.evicted && onRestore) {
        // Asked once: a picture that cannot be decoded again stays blank, not retried every
        // frame. Restoring refills the id (a new generation); this frame draws it already.
        refs_[static_cast<size_t>(id)].evicted = false;
        onRestore(id);
        r = get(id);
    }
    return r;
}

bool TextureStore::evict(int id) {
    if (id < 0 || id >= static_cast<int>(refs_.size())) return false;
    TextureRef& r = refs_[static_cast<size_t>(id)];
    // A packed picture shares its page with others, so destroying that texture would blank them
    // too.
    if (!r.own || !r.texture) return false;
    // Taken out of owned_ as well, or the destructor would destroy the same texture twice.
    std::erase(owned_, r.texture);
    SDL_DestroyTexture(r.texture);
    // Resetting the entry drops the dead texture pointer; only the evicted flag tells it from a
    // reserved id.
    r = TextureRef{};
    r.evicted = true;
    return true;
}

size_t TextureStore::ownCount() const {
    return owned_.size();
}

TextureRef TextureStore::white() {
    if (white_ < 0) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return TextureRef{};
        SDL_FillRect(s, nullptr, 0xffffffffu);
        // No frame showed the block before it existed, so making it (during a draw) is no
        // reason to draw again.
        const uint64_t generation = generation_;
        white_ = add(s, false);
        generation_ = generation;
        SDL_FreeSurface(s);
    }
    TextureRef r = get(white_);
    // The middle of the white block, with a span of its own: the software renderer turns an
    // axis-aligned quad into a copy of its source rectangle, and a zero-wide one copies nothing.
    // Spans are a sixth of the block's (3 texels between its edge texels' centres): half a
    // texel either way, whatever the height of its page.
    float cu = (r.u0 + r.u1) / 2, cv = (r.v0 + r.v1) / 2;
    float hu = (r.u1 - r.u0) / 6, hv = (r.v1 - r.v0) / 6;
    r.u0 = cu - hu, r.u1 = cu + hu;
    r.v0 = cv - hv, r.v1 = cv + hv;
    return r;
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, TextureStore& textures)
    : renderer_(renderer), textures_(textures) {
    // The software renderer draws two triangles of a batch that form a rectangle as a copy,
    // and the pairs it finds depend on every triangle sent before: leaving out the objects
    // outside the area would change how the ones inside are drawn.
    SDL_RendererInfo info;
    cull_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
            !(info.flags & SDL_RENDERER_SOFTWARE);
}

void SceneRenderer::draw(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH,
                         const int* areaPx, bool clipToArea) {
    clipArea_ = clipToArea;
    stats_ = RenderStats{};
    // The last frame is drawn: no piece of an outgrown page is queued any more.
    textures_.dropOutgrownPages();
    sx_ = pixelW / canvasW;
    sy_ = pixelH / canvasH;
    curTexture_ = nullptr;
    white_ = textures_.white();
    clipStack_.clear();
    hasArea_ = areaPx != nullptr;
    if (areaPx) std::copy(areaPx, areaPx + 4, area_);
    applyClip(nullptr);
    drawNode(root, Affine{}, 1.0);
    flush();
    hasArea_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneRenderer::applyClip(const int* r) {
    // Without an area, or with one that only chooses what is drawn (the caller keeps the
    // pixels inside it), the group's own clip is all there is.
    if (!hasArea_ || !clipArea_) {
        if (!r) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            return;
        }
        SDL_Rect c{r[0], r[1], r[2], r[3]};
        SDL_RenderSetClipRect(renderer_, &c);
        return;
    }
    SDL_Rect area{area_[0], area_[1], area_[2], area_[3]};
    SDL_Rect c = area;
    if (r) {
        SDL_Rect g{r[0], r[1], r[2], r[3]};
        // Nothing of the group is inside the area: an empty clip draws nothing.
        if (!SDL_IntersectRect(&g, &area, &c)) c = SDL_Rect{area.x, area.y, 0, 0};
    }
    SDL_RenderSetClipRect(renderer_, &c);
}

void SceneRenderer::drawNode(const Node& n, const Affine& parent, double parentAlpha) {
    if (!n.isVisible) return;
    double a = parentAlpha * n.alpha;
    if (a <= 0.0) return;
    Affine t = parent * n.localTransform();
    if (n.kind() == Node::Kind::Group) {
        bool clipped = false;
        if (n.clip) {
            flush();
            Rect c = t.mapRect(*n.clip);
            if (!clipStack_.empty()) c = c.intersected(clipStack_.back());
            clipStack_.push_back(c);
            const int r[4] = {
                static_cast<int>(std::floor(c.x * sx_)), static_cast<int>(std::floor(c.y * sy_)),
                static_cast<int>(std::ceil(c.w * sx_)), static_cast<int>(std::ceil(c.h * sy_))};
            applyClip(r);
            clipped = true;
        }
        for (auto& c : n.children()) drawNode(*c, t, a);
        if (clipped) {
            flush();
            clipStack_.pop_back();
            if (clipStack_.empty()) {
                applyClip(nullptr);
            } else {
                Rect c = clipStack_.back();
                const int r[4] = {static_cast<int>(std::floor(c.x * sx_)),
                                  static_cast<int>(std::floor(c.y * sy_)),
                                  static_cast<int>(std::ceil(c.w * sx_)),
                                  static_cast<int>(std::ceil(c.h * sy_))};
                applyClip(r);
            }
        }
        return;
    }
    if (hasArea_ && cull_) {
        // An object wholly outside the drawn area would be clipped away pixel by pixel: it is
        // not sent at all. One pixel of slack for the rounding of its edges.
        const Rect b = drawnBounds(n, t);
        if (b.x * sx_ - 1 >= area_[0] + area_[2] || (b.x + b.w) * sx_ + 1 <= area_[0] ||
            b.y * sy_ - 1 >= area_[1] + area_[3] || (b.y + b.h) * sy_ + 1 <= area_[1])
            return;
    }
    ++stats_.objects;
    if (n.kind() == Node::Kind::Image || n.kind() == Node::Kind::Text) {
        TextureRef tex = textures_.use(n.textureId);
        if (!tex.texture) return;
        Color c = n.tint;
        c.a = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * c.a));
        // Opaque pictures of their own are copied without blending; packed ones share the
        // page's blended batch.
        bool blend = !(tex.own && tex.opaque && c.a == 255);
        pushQuad(tex, blend, t, n.localBox(), c);
        return;
    }
    pushShape(n, t, a);
}

// Adds one vertex to three parallel arrays: two floats of position, four colour bytes and two
// floats of texture coordinates. They must grow together, since flush derives the vertex count
// from the positions alone.
void SceneRenderer::pushVertex(const Point& p, Color c, float u, float v) {
    xy_.push_back(static_cast<float>(p.x * sx_));
    xy_.push_back(static_cast<float>(p.y * sy_));
    rgba_.insert(rgba_.end(), {c.r, c.g, c.b, c.a});
    uv_.push_back(u);
    uv_.push_back(v);
}

// Starts a new batch only when the texture or blend mode differs. The flush comes before the new
// values are stored, because it draws with the current ones.
void SceneRenderer::setBatch(SDL_Texture* texture, bool blend) {
    if (texture == curTexture_ && blend == curBlend_) return;
    flush();
    curTexture_ = texture;
    curBlend_ = blend;
}

void SceneRenderer::pushQuad(const TextureRef& tex, bool blend, const Affine& t, const Rect& box,
                             Color c) {
    setBatch(tex.texture, blend);
    Point p[4] = {t.apply(box.x, box.y), t.apply(box.x + box.w, box.y),
                  t.apply(box.x + box.w, box.y + box.h), t.apply(box.x, box.y + box.h)};
    const float u[4] = {tex.u0, tex.u1, tex.u1, tex.u0}, v[4] = {tex.v0, tex.v0, tex.v1, tex.v1};
    // Two triangles, 0-1-2 and 0-2-3. The draw call uses no index list, so the two shared corners
    // are pushed twice.
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) pushVertex(p[i], c, u[i], v[i]);
}

namespace {
// Texture coordinates inside the white block, spread over a shape's local bounding box, so a
// renderer that turns a rectangle into a copy always gets a real source rectangle.
struct WhiteMap {
    double x0, y0, w, h;
    float u0, v0, du, dv;
    // Needs at least one point; the callers check their outlines first.
    WhiteMap(const std::vector<Point>& pts, const TextureRef& white) {
        double x1 = pts[0].x, y1 = pts[0].y;
        x0 = x1, y0 = y1;
        for (const Point& p : pts) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        // The tiny minimum avoids a division by zero when all points lie on one horizontal or
        // vertical line.
        w = std::max(x1 - x0, 1e-6), h = std::max(y1 - y0, 1e-6);
        u0 = white.u0, v0 = white.v0, du = white.u1 - white.u0, dv = white.v1 - white.v0;
    }
    float u(const Point& p) const { return u0 + static_cast<float>((p.x - x0) / w) * du; }
    float v(const Point& p) const { return v0 + static_cast<float>((p.y - y0) / h) * dv; }
};
}  // namespace

// Splits the outline into triangles that all start at the first point, which suits the convex
// shapes drawn here. Four points give two triangles, six vertices.
void SceneRenderer::pushPolygon(const std::vector<Point>& pts, const Affine& t, Color c) {
    if (pts.size() < 3) return;
    setBatch(white_.texture, true);
    // Built from the local points before the transform, so rotating or scaling a shape leaves its
    // texture coordinates unchanged.
    WhiteMap m(pts, white_);
    for (size_t i = 1; i + 1 < pts.size(); ++i)
        for (const Point* q : {&pts[0], &pts[i], &pts[i + 1]})
            pushVertex(t.apply(q->x, q->y), c, m.u(*q), m.v(*q));
}

// Fills the band between two outlines whose points are paired by index, so both must have the same
// count and run the same way round.
void SceneRenderer::pushRing(const std::vector<Point>& outer, const std::vector<Point>& inner,
                             const Affine& t, Color c) {
    if (outer.size() != inner.size() || outer.size() < 2) return;
    setBatch(white_.texture, true);
    WhiteMap m(outer, white_);
    size_t n = outer.size();
    for (size_t i = 0; i < n; ++i) {
        // The wrap joins the last pair to the first and closes the ring: 36 pairs give 36
        // four-sided pieces, 216 vertices.
        size_t j = (i + 1) % n;
        for (const Point* q : {&outer[i], &outer[j], &inner[j], &outer[i], &inner[j], &inner[i]})
            pushVertex(t.apply(q->x, q->y), c, m.u(*q), m.v(*q));
    }
}

namespace {
// Outline of a rounded rectangle (radius clamped to half the short side), clockwise.
std::vector<Point> roundedOutline(const Rect& r, double radius, bool keepArcs = false) {
    // A radius of 50 on a 40 × 20 box becomes 10.
    radius = std::clamp(radius, 0.0, std::min(r.w, r.h) / 2);
    std::vector<Point> pts;
    // A square corner needs no arc, unless a ring needs matching outlines.
    if (radius <= 0.01 && !keepArcs)
        return {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    const int seg = 8;
    const double cxs[4] = {r.x + r.w - radius, r.x + r.w - radius, r.x + radius, r.x + radius};
    const double cys[4] = {r.y + radius, r.y + r.h - radius, r.y + r.h - radius, r.y + radius};
    // With y growing downwards, -90 degrees points up, so the arcs run top right, bottom right,
    // bottom left, top left. Each has nine points, 36 in all, even at radius 0 when keepArcs is
    // set.
    const double start[4] = {-90, 0, 90, 180};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= seg; ++i) {
            double ang = (start[k] + 90.0 * i / seg) * M_PI / 180.0;
            pts.push_back({cxs[k] + radius * std::cos(ang), cys[k] + radius * std::sin(ang)});
        }
    return pts;
}

std::vector<Point> ellipseOutline(const Rect& r) {
    double rx = r.w / 2, ry = r.h / 2;
    // Larger ellipses get more segments: a radius of 20 gives 30, and one of 64 or more gives the
    // limit of 96.
    int seg = std::clamp(static_cast<int>(std::max(rx, ry) * 1.5), 16, 96);
    std::vector<Point> pts;
    for (int i = 0; i < seg; ++i) {
        double ang = 2 * M_PI * i / seg;
        pts.push_back({r.x + rx + rx * std::cos(ang), r.y + ry + ry * std::sin(ang)});
    }
    return pts;
}

Color withAlpha(Color c, double a) {
    c.a = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * c.a));
    return c;
}
}  // namespace

// Builds geometry in the node's local space and leaves the transform to the push methods. Lines
// use only the stroke colour; other shapes draw a fill and then a stroke ring.
void SceneRenderer::pushShape(const Node& n, const Affine& t, double alpha) {
    Rect box = n.localBox();
    Color fill = withAlpha(n.tint, alpha);
    Color stroke = withAlpha(n.strokeColor, alpha);
    double sw = n.strokeWidth;
    if (n.kind() == Node::Kind::Line) {
        double len = std::hypot(n.lineX2, n.lineY2);
        if (len <= 0 || sw <= 0) return;
        // Half the stroke width, at right angles to the line. A line to (30, 40) with width 4 has
        // length 50 and offset (-1.6, 1.2), added on one side and subtracted on the other.
        double nx = -n.lineY2 / len * sw / 2, ny = n.lineX2 / len * sw / 2;
        pushPolygon(
            {{nx, ny}, {n.lineX2 + nx, n.lineY2 + ny}, {n.lineX2 - nx, n.lineY2 - ny}, {-nx, -ny}},
            t, stroke);
        return;
    }
    std::vector<Point> outer;
    std::vector<Point> inner;
    auto outline = [&](const Rect& r) {
        return n.kind() == Node::Kind::Circle
                   ? ellipseOutline(r)
                   : roundedOutline(r, n.kind() == Node::Kind::RoundedRect ? n.cornerRadius : 0.0);
    };
    // The stroke straddles the edge: half inside the shape, half outside.
    Rect outerBox{box.x - sw / 2, box.y - sw / 2, box.w + sw, box.h + sw};
    // A box at x 10, 100 wide, with a stroke of 4 gives an outer box at x 8, 104 wide, and an
    // inner one at x 12, 96 wide.
    Rect innerBox{box.x + sw / 2, box.y + sw / 2, box.w - sw, box.h - sw};
    // With a visible stroke the fill uses the inner box, so a translucent stroke is not blended
    // over the fill.
    if (fill.a > 0) {
        pushPolygon(outline(sw > 0 && stroke.a > 0 ? innerBox : box), t, fill);
    }
    if (sw > 0 && stroke.a > 0 && innerBox.w > 0 && innerBox.h > 0) {
        double r0 = n.cornerRadius;
        Node::Kind k = n.kind();
        auto ring = [&](const Rect& r, double rad) {
            return k == Node::Kind::Circle
                       ? ellipseOutline(r)
                       : roundedOutline(r, k == Node::Kind::RoundedRect ? rad : 0.0, true);
        };
        // The radii follow the stroke's two edges: a corner of 4 with a stroke of 6 gets 7 outside
        // and 1 inside.
        outer = ring(outerBox, r0 + sw / 2);
        inner = ring(innerBox, std::max(0.0, r0 - sw / 2));
        if (outer.size() == inner.size()) pushRing(outer, inner, t, stroke);
    }
}

void SceneRenderer::flush() {
    size_t count = xy_.size() / 2;
    if (count > 0) {
        SDL_Texture* tex = curTexture_;
        // The blend mode is stored in the texture, and the same texture may be drawn either way,
        // so it is set for each batch.
        if (tex) SDL_SetTextureBlendMode(tex, curBlend_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_RenderGeometryRaw(renderer_, tex, xy_.data(), 2 * sizeof(float),
                              reinterpret_cast<const SDL_Color*>(rgba_.data()), 4, uv_.data(),
                              2 * sizeof(float), static_cast<int>(count), nullptr, 0, 0);
        ++stats_.batches;
        stats_.vertices += static_cast<int>(count);
    }
    // Cleared in every case, so the next batch starts with empty arrays.
    xy_.clear();
    rgba_.clear();
    uv_.clear();
}

FrameCopy::FrameCopy(SDL_Renderer* renderer, SceneRenderer& scene)
    : renderer_(renderer), scene_(scene) {
    // The software renderer turns a stretched rectangle into a scaled copy of its source,
    // which a clip rectangle cuts down to nothing: it always draws whole.
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 ||
        (info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_TARGETTEXTURE))
        failed_ = true;
}

FrameCopy::~FrameCopy() {
    if (texture_) SDL_DestroyTexture(texture_);
}

void SceneRenderer::drawAreas(const Node& root, int pixelW, int pixelH, double canvasW,
                              double canvasH, const std::vector<PixelRect>& areas) {
    RenderStats total;
    for (const PixelRect& a : areas) {
        const SDL_Rect clear{a.x, a.y, a.w, a.h};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, &clear);
        const int px[4] = {a.x, a.y, a.w, a.h};
        draw(root, pixelW, pixelH, canvasW, canvasH, px);
        total.objects += stats_.objects;
        total.batches += stats_.batches;
        total.vertices += stats_.vertices;
    }
    stats_ = total;
}

SoftwareAreas::~SoftwareAreas() {
    if (texture_) SDL_DestroyTexture(texture_);
}

bool SoftwareAreas::draw(const Node& root, int x, int y, int pixelW, int pixelH, double canvasW,
                         double canvasH, const std::vector<PixelRect>& areas) {
    if (!texture_ || w_ != pixelW || h_ != pixelH) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     pixelW, pixelH);
        w_ = pixelW, h_ = pixelH;
        if (!texture_) return false;
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, texture_) != 0) return false;
    for (const PixelRect& a : areas) {
        const SDL_Rect clear{a.x, a.y, a.w, a.h};
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, &clear);
        // Unclipped: the objects that reach the area are drawn whole, spilling over its edge
        // into this scratch picture only.
        const int px[4] = {a.x, a.y, a.w, a.h};
        scene_.draw(root, pixelW, pixelH, canvasW, canvasH, px, false);
    }
    SDL_SetRenderTarget(renderer_, target);
    const SDL_Rect viewport{x, y, pixelW, pixelH};
    SDL_RenderSetViewport(renderer_, &viewport);
    SDL_RenderSetClipRect(renderer_, nullptr);
    for (const PixelRect& a : areas) {
        const SDL_Rect r{a.x, a.y, a.w, a.h};
        SDL_RenderCopy(renderer_, texture_, &r, &r);
    }
    return true;
}

bool FrameCopy::draw(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH,
                     const std::vector<PixelRect>& areas) {
    if (failed_) return false;
    if (!texture_ || w_ != pixelW || h_ != pixelH) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     pixelW, pixelH);
        w_ = pixelW, h_ = pixelH;
        valid_ = false;
        if (!texture_) {
            // Asked once: frames are then always drawn whole.
            failed_ = true;
            logLine(std::string("renderer: no frame texture, frames are drawn whole: ") +
                    SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    }
    SDL_Texture* window = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, texture_) != 0) return false;
    if (valid_) {
        scene_.drawAreas(root, pixelW, pixelH, canvasW, canvasH, areas);
    } else {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        scene_.draw(root, pixelW, pixelH, canvasW, canvasH);
        valid_ = true;
    }
    SDL_SetRenderTarget(renderer_, window);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    return true;
}

}  // namespace kb
