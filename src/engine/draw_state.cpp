/*
 * Flattens the visible node tree into one record per drawn node, in drawing order, and compares
 * two such captures to find what must be redrawn. capture() fills words_ with the drawn values and
 * records_ with each node's slice of them and its bounds; changedAreas() then matches records by
 * node address. That address serves as a key and is not followed there. No result means everything
 * may differ, while an empty list means nothing does.
 */
#include "engine/draw_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kb {

namespace {
// Each channel gets its own eight bits: r=1, g=2, b=3, a=255 give 0x010203FF.
uint64_t colorWord(Color c) {
    return (uint64_t{c.r} << 24) | (uint64_t{c.g} << 16) | (uint64_t{c.b} << 8) | c.a;
}
}  // namespace

void DrawState::capture(const Node& root, uint64_t textureGeneration) {
    generation_ = textureGeneration;
    // Both lists go together, since records hold positions in words_.
    words_.clear();
    records_.clear();
    add(root, Affine{}, 1.0, std::nullopt);
}

// Stores the bits, so comparison is exact: 0.0 and -0.0 differ, which at worst costs a needless
// redraw.
void DrawState::addNumber(double v) {
    uint64_t w;
    std::memcpy(&w, &v, sizeof w);
    words_.push_back(w);
}

// Keep this in step with SceneRenderer::drawNode: every value it reads goes into a record.
void DrawState::add(const Node& n, const Affine& parent, double parentAlpha,
                    const std::optional<Rect>& clip) {
    if (!n.isVisible) return;
    // Alpha multiplies down the tree, 0.5 within 0.5 giving 0.25. A subtree at zero leaves no
    // records, so the comparison sees its nodes as removed.
    const double a = parentAlpha * n.alpha;
    if (a <= 0.0) return;
    const Affine t = parent * n.localTransform();
    if (n.kind() == Node::Kind::Group) {
        std::optional<Rect> inner = clip;
        if (n.clip) {
            Rect c = t.mapRect(*n.clip);
            inner = clip ? c.intersected(*clip) : c;
        }
        // Groups get no record: their transform, alpha and clip show up in the records of their
        // descendants.
        for (const auto& c : n.children()) add(*c, t, a, inner);
        return;
    }
    // The end is filled in last, as the length varies: an image without a clip takes 15 words, a
    // shape 19, and a clip adds 3.
    Record r{&n, words_.size(), 0, {}};
    words_.push_back(static_cast<uint64_t>(n.kind()));
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty, a}) addNumber(v);
    if (clip) {
        for (double v : {clip->x, clip->y, clip->w, clip->h}) addNumber(v);
    } else {
        words_.push_back(~uint64_t{0});
    }
    const Rect box = n.localBox();
    for (double v : {box.x, box.y, box.w, box.h}) addNumber(v);
    words_.push_back(colorWord(n.tint));
    if (n.kind() == Node::Kind::Image || n.kind() == Node::Kind::Text) {
        // The id stands for the pixels; new pixels under an old id show up only through a new
        // texture generation.
        words_.push_back(static_cast<uint64_t>(static_cast<int64_t>(n.textureId)));
    } else {
        words_.push_back(colorWord(n.strokeColor));
        for (double v : {n.strokeWidth, n.cornerRadius, n.lineX2, n.lineY2}) addNumber(v);
    }
    r.end = words_.size();
    r.bounds = drawnBounds(n, t);
    if (clip) r.bounds = r.bounds.intersected(*clip);
    records_.push_back(r);
}

bool DrawState::sameWords(const Record& a, const DrawState& other, const Record& b) const {
    // Equal lengths are checked first because this form of std::equal trusts the second range to
    // be long enough.
    return a.end - a.begin == b.end - b.begin &&
           std::equal(words_.begin() + static_cast<long>(a.begin),
                      words_.begin() + static_cast<long>(a.end),
                      other.words_.begin() + static_cast<long>(b.begin));
}

Rect drawnBounds(const Node& n, const Affine& t) {
    const Rect box = n.localBox();
    // Shapes' strokes straddle their edge (a line's box holds its width already).
    double reach = 0;
    // Half the width lies outside the edge: a stroke of 4 makes a box 10 wide count as 14, before
    // the transform scales it.
    if (n.kind() != Node::Kind::Image && n.kind() != Node::Kind::Text &&
        n.kind() != Node::Kind::Line)
        reach = std::max(0.0, n.strokeWidth / 2);
    return t.mapRect(Rect{box.x - reach, box.y - reach, box.w + 2 * reach, box.h + 2 * reach});
}

std::optional<Rect> DrawState::changedArea(const DrawState& before) const {
    const auto areas = changedAreas(before);
    if (!areas) return std::nullopt;
    // With no changes this stays a default Rect, distinct from the nullopt for a full redraw.
    Rect area;
    for (const Rect& r : *areas) area = area.united(r);
    return area;
}

std::optional<std::vector<Rect>> DrawState::changedAreas(const DrawState& before) const {
    if (generation_ != before.generation_) return std::nullopt;
    std::unordered_map<const Node*, size_t> old;
    old.reserve(before.records_.size());
    for (size_t i = 0; i < before.records_.size(); ++i) old[before.records_[i].node] = i;
    std::vector<bool> kept(before.records_.size(), false);
    std::vector<Rect> areas;
    auto add = [&areas](const Rect& r) {
        if (!r.empty()) areas.push_back(r);
    };
    // Old position of the last matched node. Old order A, B, C against new A, C, B gives 0, 2, 1,
    // and the step back forces a full redraw; with B merely removed, 0, 2 passes.
    size_t lastOld = 0;
    bool first = true;
    for (const Record& r : records_) {
        auto it = old.find(r.node);
        if (it == old.end()) {
            add(r.bounds);
            continue;
        }
        // An object drawn before one it used to be drawn after changes every pixel they
        // share; the order of the rest decides nothing, so redraw everything.
        if (!first && it->second < lastOld) return std::nullopt;
        first = false;
        lastOld = it->second;
        kept[it->second] = true;
        const Record& b = before.records_[it->second];
        if (!sameWords(r, before, b)) {
            // Both places count: the new one to draw the node, the old one to uncover what lay
            // behind it.
            add(r.bounds);
            add(b.bounds);
        }
    }
    // Whatever was not matched has vanished or become hidden, so its old place is redrawn.
    for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i]) add(before.records_[i].bounds);
    return areas;
}

}  // namespace kb
