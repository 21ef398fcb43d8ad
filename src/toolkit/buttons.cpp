#include "toolkit/buttons.h"

#include "frame/game.h"

namespace kb {

std::shared_ptr<NiceButton> createNiceBtn(Game&, const NiceBtnOptions&) {
    return std::make_shared<NiceButton>();
}

bool touchPop(const TouchEvent&, TouchPopState&, double, const std::function<void()>&, bool) {
    return true;
}

std::shared_ptr<BoxedButton> createButton(Game&, const ButtonOptions&) {
    return std::make_shared<BoxedButton>();
}

NodePtr createShadowBar(Game&, const ShadowBarOptions&) {
    return newGroup();
}

}  // namespace kb
