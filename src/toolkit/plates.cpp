#include "toolkit/plates.h"

#include "frame/game.h"

namespace kb {

NodePtr createTouchCancelPlate(Game&) {
    return newRect(nullptr, 0, 0, 1, 1);
}

NodePtr createInfoPlate(Game&, double width, double height) {
    return newRoundedRect(nullptr, 0, 0, width + 20, height + 20, 6);
}

namespace loader {
NodeRef show(Game&, const LoaderShowOptions&) {
    return {};
}
void hide(Game&) {}
LoaderGroup* current(Game&) {
    return nullptr;
}
}  // namespace loader

NodeRef showStatus(Game&, const std::string&, std::optional<double>, std::optional<double>,
                   double) {
    return {};
}
StatusGroup* currentStatus(Game&) {
    return nullptr;
}

}  // namespace kb
