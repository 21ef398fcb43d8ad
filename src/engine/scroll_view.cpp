#include "engine/scroll_view.h"

#include "engine/stage.h"

namespace kb {

ScrollView::ScrollView(Stage& stage, const ScrollViewOptions& opt)
    : Node(Kind::Group), stage_(stage), opt_(opt), content_(newGroup()) {}

double ScrollView::minContentY() const {
    return 0;
}
void ScrollView::scrollToY(double, double) {}
bool ScrollView::isMoving() const {
    return false;
}
bool ScrollView::handleTouch(const TouchEvent&) {
    return false;
}
void ScrollView::beginDrag(double) {}
void ScrollView::release() {}
void ScrollView::stepInertia() {}
void ScrollView::stopMotion() {}
void ScrollView::emit(ScrollPhase) {}
double ScrollView::contentHeight() const {
    return 0;
}

std::shared_ptr<ScrollView> newScrollView(Stage& stage, Node* parent,
                                          const ScrollViewOptions& opt) {
    auto v = std::make_shared<ScrollView>(stage, opt);
    v->insert(v->contentPtr());
    if (parent) parent->insert(v);
    return v;
}

}  // namespace kb
