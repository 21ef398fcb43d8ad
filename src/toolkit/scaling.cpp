#include "toolkit/scaling.h"

#include "frame/game.h"

namespace kb {

void scaleToBox(Node* object, std::optional<double> maxWidth, std::optional<double> maxHeight) {
    if (!object) return;
    if (maxHeight && object->height() > *maxHeight) object->setHeight(*maxHeight);
    if (maxWidth && object->width() > *maxWidth) object->setWidth(*maxWidth);
}

void scaleToUniformBox(Node* object, double maxWidth) {
    if (!object) return;
    const double w = object->width();
    if (w <= maxWidth || w <= 0) return;
    object->setWidth(maxWidth);
    object->yScale = maxWidth / w;
}

void alignObj(Game& game, Node* object, bool alignX, bool alignY) {
    if (!object) return;
    if (alignX) object->x = game.device.sw / 2;
    if (alignY) object->y = game.device.sh / 2;
}

}  // namespace kb
