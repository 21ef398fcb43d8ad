#include "engine/sdl_backend.h"

#include <SDL.h>

#include <cmath>

namespace kb {

TextureStore::~TextureStore() {
    for (auto* t : textures_)
        if (t) SDL_DestroyTexture(t);
}

int TextureStore::add(SDL_Surface* surface, bool opaque) {
    if (!surface || !renderer_) return -1;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
    if (!t) return -1;
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    textures_.push_back(t);
    return static_cast<int>(textures_.size()) - 1;
}

SDL_Texture* TextureStore::get(int id) const {
    if (id < 0 || id >= static_cast<int>(textures_.size())) return nullptr;
    return textures_[static_cast<size_t>(id)];
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, TextureStore& textures)
    : renderer_(renderer), textures_(textures) {}

void SceneRenderer::draw(const Node& root, int pixelW, int pixelH, double canvasW, double canvasH) {
    stats_ = RenderStats{};
    sx_ = pixelW / canvasW;
    sy_ = pixelH / canvasH;
    curTexture_ = -2;
    clipStack_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    drawNode(root, Affine{}, 1.0);
    flush();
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
            SDL_Rect r{
                static_cast<int>(std::floor(c.x * sx_)), static_cast<int>(std::floor(c.y * sy_)),
                static_cast<int>(std::ceil(c.w * sx_)), static_cast<int>(std::ceil(c.h * sy_))};
            SDL_RenderSetClipRect(renderer_, &r);
            clipped = true;
        }
        for (auto& c : n.children()) drawNode(*c, t, a);
        if (clipped) {
            flush();
            clipStack_.pop_back();
            if (clipStack_.empty()) {
                SDL_RenderSetClipRect(renderer_, nullptr);
            } else {
                Rect c = clipStack_.back();
                SDL_Rect r{static_cast<int>(std::floor(c.x * sx_)),
                           static_cast<int>(std::floor(c.y * sy_)),
                           static_cast<int>(std::ceil(c.w * sx_)),
                           static_cast<int>(std::ceil(c.h * sy_))};
                SDL_RenderSetClipRect(renderer_, &r);
            }
        }
        return;
    }
    ++stats_.objects;
    if (n.kind() == Node::Kind::Image || n.kind() == Node::Kind::Text) {
        if (n.textureId < 0) return;
        Color c = n.tint;
        c.a = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * c.a));
        bool blend = !(n.opaqueTexture && c.a == 255);
        pushQuad(n.textureId, blend, t, n.localBox(), c);
        return;
    }
    pushShape(n, t, a);
}

void SceneRenderer::setBatch(int texture, bool blend) {
    if (texture == curTexture_ && blend == curBlend_) return;
    flush();
    curTexture_ = texture;
    curBlend_ = blend;
}

void SceneRenderer::pushQuad(int texture, bool blend, const Affine& t, const Rect& box, Color c) {
    setBatch(texture, blend);
    Point p[4] = {t.apply(box.x, box.y), t.apply(box.x + box.w, box.y),
                  t.apply(box.x + box.w, box.y + box.h), t.apply(box.x, box.y + box.h)};
    static const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) {
        xy_.push_back(static_cast<float>(p[i].x * sx_));
        xy_.push_back(static_cast<float>(p[i].y * sy_));
        rgba_.insert(rgba_.end(), {c.r, c.g, c.b, c.a});
        uv_.push_back(u[i]);
        uv_.push_back(v[i]);
    }
}

void SceneRenderer::pushPolygon(const std::vector<Point>& pts, const Affine& t, Color c) {
    if (pts.size() < 3) return;
    setBatch(-1, true);
    Point first = t.apply(pts[0].x, pts[0].y);
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        Point b = t.apply(pts[i].x, pts[i].y), d = t.apply(pts[i + 1].x, pts[i + 1].y);
        for (const Point& q : {first, b, d}) {
            xy_.push_back(static_cast<float>(q.x * sx_));
            xy_.push_back(static_cast<float>(q.y * sy_));
            rgba_.insert(rgba_.end(), {c.r, c.g, c.b, c.a});
            uv_.push_back(0);
            uv_.push_back(0);
        }
    }
}

void SceneRenderer::pushRing(const std::vector<Point>& outer, const std::vector<Point>& inner,
                             const Affine& t, Color c) {
    if (outer.size() != inner.size() || outer.size() < 2) return;
    setBatch(-1, true);
    size_t n = outer.size();
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        Point o0 = t.apply(outer[i].x, outer[i].y), o1 = t.apply(outer[j].x, outer[j].y);
        Point i0 = t.apply(inner[i].x, inner[i].y), i1 = t.apply(inner[j].x, inner[j].y);
        for (const Point& q : {o0, o1, i1, o0, i1, i0}) {
            xy_.push_back(static_cast<float>(q.x * sx_));
            xy_.push_back(static_cast<float>(q.y * sy_));
            rgba_.insert(rgba_.end(), {c.r, c.g, c.b, c.a});
            uv_.push_back(0);
            uv_.push_back(0);
        }
    }
}

namespace {
// Outline of a rounded rectangle (radius clamped to half the short side), clockwise.
std::vector<Point> roundedOutline(const Rect& r, double radius) {
    radius = std::clamp(radius, 0.0, std::min(r.w, r.h) / 2);
    std::vector<Point> pts;
    const int seg = 8;
    const double cxs[4] = {r.x + r.w - radius, r.x + r.w - radius, r.x + radius, r.x + radius};
    const double cys[4] = {r.y + radius, r.y + r.h - radius, r.y + r.h - radius, r.y + radius};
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

void SceneRenderer::pushShape(const Node& n, const Affine& t, double alpha) {
    Rect box = n.localBox();
    Color fill = withAlpha(n.tint, alpha);
    Color stroke = withAlpha(n.strokeColor, alpha);
    double sw = n.strokeWidth;
    if (n.kind() == Node::Kind::Line) {
        double len = std::hypot(n.lineX2, n.lineY2);
        if (len <= 0 || sw <= 0) return;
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
    // The stroke straddles the edge, as the phone engines draw it.
    Rect outerBox{box.x - sw / 2, box.y - sw / 2, box.w + sw, box.h + sw};
    Rect innerBox{box.x + sw / 2, box.y + sw / 2, box.w - sw, box.h - sw};
    if (fill.a > 0) {
        pushPolygon(outline(sw > 0 && stroke.a > 0 ? innerBox : box), t, fill);
    }
    if (sw > 0 && stroke.a > 0 && innerBox.w > 0 && innerBox.h > 0) {
        double r0 = n.cornerRadius;
        Node::Kind k = n.kind();
        auto ring = [&](const Rect& r, double rad) {
            return k == Node::Kind::Circle
                       ? ellipseOutline(r)
                       : roundedOutline(r, k == Node::Kind::RoundedRect ? rad : 0.0);
        };
        outer = ring(outerBox, r0 + sw / 2);
        inner = ring(innerBox, std::max(0.0, r0 - sw / 2));
        if (outer.size() == inner.size()) pushRing(outer, inner, t, stroke);
    }
}

void SceneRenderer::flush() {
    size_t count = xy_.size() / 2;
    if (count > 0) {
        SDL_Texture* tex = curTexture_ >= 0 ? textures_.get(curTexture_) : nullptr;
        if (tex) {
            SDL_SetTextureBlendMode(tex, curBlend_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        }
        SDL_RenderGeometryRaw(renderer_, tex, xy_.data(), 2 * sizeof(float),
                              reinterpret_cast<const SDL_Color*>(rgba_.data()), 4, uv_.data(),
                              2 * sizeof(float), static_cast<int>(count), nullptr, 0, 0);
        ++stats_.batches;
        stats_.vertices += static_cast<int>(count);
    }
    xy_.clear();
    rgba_.clear();
    uv_.clear();
}

}  // namespace kb
