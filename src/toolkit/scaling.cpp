/*
 * Measures nodes by their content, groups included, and sets their scale from that measure.
 * ownBounds() is the base of the sizing functions, and the box functions change an object only
 * when it is larger than the limit.
 */
#include "toolkit/scaling.h"

#include <cmath>

#include "core/game.h"

namespace kb {

Rect ownBounds(const Node& object) {
    if (object.kind() != Node::Kind::Group) return object.localBox();
    Rect r;
    for (const auto& c : object.children()) {
        const Rect inner = ownBounds(*c);
        if (inner.empty()) continue;
        // Each child's box passes through that child's own transform, so the union is in this
        // group's coordinates, nested groups included.
        r = r.united(c->localTransform().mapRect(inner));
    }
    return r;
}

Point displayedSize(const Node& object) {
    const Rect b = ownBounds(object);
    return Point{b.w * std::fabs(object.xScale), b.h * std::fabs(object.yScale)};
}

void setDisplayedWidth(Node& object, double w) {
    const Rect b = ownBounds(object);
    if (b.w <= 0) return;
    // The new scale replaces the old one: content 200 wide set to 50 gets 0.25, whatever its scale
    // was before.
    object.xScale = w / b.w;
}

void setDisplayedHeight(Node& object, double h) {
    const Rect b = ownBounds(object);
    if (b.h <= 0) return;
    object.yScale = h / b.h;
}

void scaleToBox(Node* object, std::optional<double> maxWidth, std::optional<double> maxHeight) {
    if (!object) return;
    if (maxHeight && displayedSize(*object).y > *maxHeight) setDisplayedHeight(*object, *maxHeight);
    if (maxWidth && displayedSize(*object).x > *maxWidth) setDisplayedWidth(*object, *maxWidth);
}

void scaleToUniformBox(Node* object, double maxWidth) {
    if (!object) return;
    const double w = displayedSize(*object).x;
    if (w <= maxWidth || w <= 0) return;
    setDisplayedWidth(*object, maxWidth);
    object->yScale = maxWidth / w;
}

void alignObj(Game& game, Node* object, bool alignX, bool alignY) {
    if (!object) return;
    if (alignX) object->x = game.device.sw / 2;
    if (alignY) object->y = game.device.sh / 2;
}

}  // namespace kb
