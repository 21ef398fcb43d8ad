#include "engine/draw_state.h"

#include <cstring>

namespace kb {

namespace {
// Tags that open each object's record, so no two different trees give the same words.
constexpr uint64_t kHidden = 0xff;
constexpr uint64_t kNoClip = 0xfe;

uint64_t colorWord(Color c) {
    return (uint64_t{c.r} << 24) | (uint64_t{c.g} << 16) | (uint64_t{c.b} << 8) | c.a;
}
}  // namespace

void DrawState::capture(const Node& root, uint64_t textureGeneration) {
    words_.clear();
    words_.push_back(textureGeneration);
    add(root);
}

void DrawState::addNumber(double v) {
    uint64_t w;
    std::memcpy(&w, &v, sizeof w);
    words_.push_back(w);
}

// Keep this in step with SceneRenderer::drawNode: every value it reads is added here.
void DrawState::add(const Node& n) {
    if (!n.isVisible || n.alpha <= 0.0) {
        words_.push_back(kHidden);
        return;
    }
    words_.push_back(static_cast<uint64_t>(n.kind()));
    for (double v : {n.x, n.y, n.xScale, n.yScale, n.rotation, n.alpha}) addNumber(v);
    if (n.kind() == Node::Kind::Group) {
        if (n.clip) {
            for (double v : {n.clip->x, n.clip->y, n.clip->w, n.clip->h}) addNumber(v);
        } else {
            words_.push_back(kNoClip);
        }
        words_.push_back(n.children().size());
        for (const auto& c : n.children()) add(*c);
        return;
    }
    for (double v : {n.anchorX, n.anchorY, n.contentWidth, n.contentHeight}) addNumber(v);
    words_.push_back(colorWord(n.tint));
    if (n.kind() == Node::Kind::Image || n.kind() == Node::Kind::Text) {
        words_.push_back(static_cast<uint64_t>(static_cast<int64_t>(n.textureId)));
        return;
    }
    words_.push_back(colorWord(n.strokeColor));
    for (double v : {n.strokeWidth, n.cornerRadius, n.lineX2, n.lineY2}) addNumber(v);
}

}  // namespace kb
