/*
 * Turns touches and wheel steps into a vertical offset of one content group inside a clipped view.
 * The y of that group is the whole scroll position: 0 at the top, negative further down. A touch
 * passes through onTouch to beginDrag, dragTo and release, which either starts a repeating inertia
 * timer or hands over to a spring tween. Both run on the stage's scheduler, and stopMotion ends
 * them before a new touch, drag or programmed scroll takes over. Listeners follow along through
 * emit.
 */
#include "engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/stage.h"

namespace kb {

namespace {

// Also the unit of time for kFriction, so coasting slows at the same rate whatever the real frame
// length.
constexpr double kFrameMs = 1000.0 / 60.0;
// Velocity kept per frame of coasting.
constexpr double kFriction = 0.95;
// Below this (points per ms) the content comes to rest.
constexpr double kRestSpeed = 0.02;
// Only the last stretch of a drag decides how fast the content leaves the finger.
constexpr double kVelocityWindowMs = 100;
constexpr double kSpringMs = 300;

}  // namespace

ScrollView::ScrollView(Stage& stage, const ScrollViewOptions& opt)
    : Node(Kind::Group), stage_(stage), opt_(opt), content_(newGroup()) {
    name = "scrollview";
    x = opt_.left;
    y = opt_.top;
    clip = Rect{0, 0, opt_.width, opt_.height};
    // An invisible plate gives the view its extent, so a touch anywhere inside reaches it.
    NodePtr plate = newRect(this, opt_.width / 2, opt_.height / 2, opt_.width, opt_.height);
    plate->name = "scrollplate";
    plate->alpha = 0;
    content_->name = "scrollcontent";
    insert(content_);
    setTouchListener(&ScrollView::handleTouch);
}

bool ScrollView::handleTouch(const TouchEvent& e) {
    auto* self = dynamic_cast<ScrollView*>(e.target);
    return self ? self->onTouch(e) : false;
}

// With scrollHeight 0, content reaching down to 900 and maxScrollHeight 700 the result is 700; a
// view 568 high then has a minContentY of -132.
double ScrollView::scrolledHeight() const {
    double bottom = 0;
    const Rect b = content_->contentBounds();
    if (!b.empty()) {
        Point p;
        // The bounds are in canvas points; the content's own frame is what scrolls.
        if (content_->canvasToLocal(b.x, b.y + b.h, p)) bottom = p.y;
        // The top-right corner is tried too, because under a rotation it can be the one with the
        // larger local y.
        Point q;
        if (content_->canvasToLocal(b.x + b.w, b.y, q)) bottom = std::max(bottom, q.y);
    }
    const double h = std::max(opt_.scrollHeight, bottom);
    return opt_.maxScrollHeight > 0 ? std::min(h, opt_.maxScrollHeight) : h;
}

double ScrollView::minContentY() const {
    return std::min(0.0, opt_.height - scrolledHeight());
}

// The ids stay set after a tween has run out, so the scheduler is asked whether they are still
// live.
bool ScrollView::isMoving() const {
    return dragging_ || (inertiaTimer_ && stage_.scheduler().isPending(inertiaTimer_)) ||
           (springTween_ && stage_.scheduler().isTweening(springTween_));
}

void ScrollView::emit(ScrollPhase phase) {
    if (!onScroll) return;
    auto fn = onScroll;  // the listener may replace itself
    fn(ScrollEvent{phase, content_->y});
}

void ScrollView::stopMotion() {
    if (inertiaTimer_) stage_.scheduler().cancel(inertiaTimer_);
    if (springTween_) stage_.scheduler().cancelTween(springTween_);
    inertiaTimer_ = 0;
    springTween_ = 0;
    velocity_ = 0;
}

void ScrollView::scrollToY(double targetY, double timeMs) {
    stopMotion();
    // minContentY() is never above 0, so the clamp bounds are always in order.
    targetY = std::clamp(targetY, minContentY(), 0.0);
    if (timeMs <= 0) {
        content_->y = targetY;
        emit(ScrollPhase::Moved);
        emit(ScrollPhase::Stopped);
        return;
    }
    // The scheduler holds this callback, so it keeps only a weak reference and the view can be
    // destroyed while the tween is pending.
    NodeRef ref = weak_from_this();
    springTween_ = stage_.scheduler().to(
        content_, TweenParams{timeMs, 0, Easing::OutQuad, TweenProps{.y = targetY}, [ref] {
                                  auto v = std::static_pointer_cast<ScrollView>(ref.lock());
                                  if (v && !v->isRemoved()) v->emit(ScrollPhase::Stopped);
                              }});
}

bool ScrollView::scrollBy(double dy, double timeMs) {
    if (dragging_) return false;
    // From where a scroll still under way is going, so quick presses add up.
    double from = content_->y;
    // At -40 on the way to -100, another 100 points aims for -200 rather than -140. Any other
    // tween, such as a spring back, is not added to.
    if (springTween_ && springTween_ == wheelTween_ && stage_.scheduler().isTweening(springTween_))
        from = wheelTargetY_;
    const double target = std::clamp(from - dy, minContentY(), 0.0);
    if (target == content_->y) return false;
    wheelTargetY_ = target;
    scrollToY(target, timeMs);
    // Must follow scrollToY, which replaces springTween_; after an immediate scroll both are 0 and
    // the next call starts from the content's real position.
    wheelTween_ = springTween_;
    return true;
}

void ScrollView::sample(double fingerY) {
    const double now = stage_.scheduler().now();
    samples_.push_back(Sample{now, fingerY});
    // Two samples are kept however old, so a finger that rests before lifting still gives a speed:
    // same y at 1000 and 1500 ms makes 0.
    while (samples_.size() > 2 && now - samples_.front().t > kVelocityWindowMs)
        samples_.erase(samples_.begin());
}

void ScrollView::beginDrag(double grabY) {
    stopMotion();
    dragging_ = true;
    grabY_ = grabY;
    grabContentY_ = content_->y;
    samples_.clear();
    emit(ScrollPhase::Began);
}

// With the lower limit at -132, a finger asking for -172 gets -152. The sample takes the finger's
// y, so this damping does not reduce the release velocity.
void ScrollView::dragTo(double fingerY) {
    double target = grabContentY_ + (fingerY - grabY_);
    // Past either end the content follows the finger at half speed.
    const double top = 0, bottom = minContentY();
    if (target > top) target = top + (target - top) / 2;
    if (target < bottom) target = bottom + (target - bottom) / 2;
    content_->y = target;
    sample(fingerY);
    emit(ScrollPhase::Moved);
}

void ScrollView::springBack() {
    const double target = std::clamp(content_->y, minContentY(), 0.0);
    if (target == content_->y) {
        emit(ScrollPhase::Stopped);
        return;
    }
    scrollToY(target, kSpringMs);
}

void ScrollView::release() {
    dragging_ = false;
    velocity_ = 0;
    if (samples_.size() >= 2) {
        const Sample& a = samples_.front();
        const Sample& b = samples_.back();
        // 50 points in 100 ms give 0.5 points per ms. Samples with equal times leave the velocity
        // at 0 instead of dividing by zero.
        if (b.t > a.t) velocity_ = (b.y - a.y) / (b.t - a.t);
    }
    emit(ScrollPhase::Ended);
    // Content already past a limit never coasts; it springs back whatever its speed.
    const bool outside = content_->y > 0 || content_->y < minContentY();
    if (outside || std::fabs(velocity_) < kRestSpeed) {
        velocity_ = 0;
        springBack();
        return;
    }
    lastStepT_ = stage_.scheduler().now();
    NodeRef ref = weak_from_this();
    inertiaTimer_ = stage_.scheduler().every(
        kFrameMs, 0,
        [ref] {
            auto v = std::static_pointer_cast<ScrollView>(ref.lock());
            if (v && !v->isRemoved()) v->stepInertia();
        },
        ref);
}

void ScrollView::stepInertia() {
    const double now = stage_.scheduler().now();
    const double dt = now - lastStepT_;
    lastStepT_ = now;
    if (dt <= 0) return;
    double next = content_->y + velocity_ * dt;
    // Scaled by elapsed time: a step of two frames keeps 0.95 squared, about 0.90. From 0.5 points
    // per ms the content rests after some 63 frames, about a second.
    velocity_ *= std::pow(kFriction, dt / kFrameMs);
    const double top = 0, bottom = minContentY();
    const bool hitEnd = next > top || next < bottom;
    content_->y = std::clamp(next, bottom, top);
    emit(ScrollPhase::Moved);
    if (hitEnd || std::fabs(velocity_) < kRestSpeed) {
        stage_.scheduler().cancel(inertiaTimer_);
        // Cleared before Stopped is sent, so a listener sees isMoving() false and can start a new
        // scroll.
        inertiaTimer_ = 0;
        velocity_ = 0;
        emit(ScrollPhase::Stopped);
    }
}

bool ScrollView::onTouch(const TouchEvent& e) {
    if (tracking_ && e.id != touchId_) return true;  // one finger scrolls at a time
    switch (e.phase) {
        case TouchPhase::Began:
            // A touch that lands on moving content stops it where it is.
            stopMotion();
            tracking_ = true;
            dragging_ = false;
            touchId_ = e.id;
            stage_.setFocus(this, e.id);
            return true;
        case TouchPhase::Moved:
            if (!tracking_) {
                // Handed over by a control inside, which has already let the finger travel
                // far enough: drag at once.
                tracking_ = true;
                touchId_ = e.id;
                beginDrag(e.yStart);
                dragTo(e.y);
                return true;
            }
            if (!dragging_) {
                // Below the threshold the touch is consumed but moves nothing. Once past it, the
                // drag counts from yStart, so the content catches up the whole distance in one
                // step.
                if (std::fabs(e.y - e.yStart) < opt_.dragThreshold) return true;
                beginDrag(e.yStart);
            }
            dragTo(e.y);
            return true;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (!tracking_) return true;
            tracking_ = false;
            touchId_ = -1;
            // A touch that never became a drag ends without any scroll event.
            if (dragging_) {
                // A cancelled touch reports where it started, not where the finger is.
                if (e.phase == TouchPhase::Ended) dragTo(e.y);
                release();
            }
            return true;
    }
    return true;
}

std::shared_ptr<ScrollView> newScrollView(Stage& stage, Node* parent,
                                          const ScrollViewOptions& opt) {
    // Shared ownership is required: the timer and tween callbacks reach the view through
    // weak_from_this(), which is empty for a view not held by a shared_ptr.
    auto v = std::make_shared<ScrollView>(stage, opt);
    if (parent) parent->insert(v);
    return v;
}

}  // namespace kb
