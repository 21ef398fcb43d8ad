#include "play/layout_fit.h"

namespace kb {

namespace {
// The drawn size of the group at its current scale (bounds are in canvas points, and the
// play screens are never rotated where this is used).
Rect drawnBounds(const Node& group) {
    return group.contentBounds();
}
}  // namespace

void fitGroupWidth(Node* group, double maxWidth) {
    if (!group || maxWidth <= 0) return;
    const Rect b = drawnBounds(*group);
    if (b.w <= maxWidth || b.w <= 0) return;
    const double f = maxWidth / b.w;
    group->xScale *= f;
    group->yScale *= f;
}

void fitGroupToBox(Node* group, std::optional<double> maxWidth, std::optional<double> maxHeight) {
    if (!group) return;
    const Rect b = drawnBounds(*group);
    if (maxHeight && *maxHeight > 0 && b.h > *maxHeight) group->yScale *= *maxHeight / b.h;
    if (maxWidth && *maxWidth > 0 && b.w > *maxWidth) group->xScale *= *maxWidth / b.w;
}

}  // namespace kb
