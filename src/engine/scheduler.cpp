/*
 * Keeps a clock that callers push forward; each push first runs the callbacks that have come due,
 * then moves node properties along their tweens. Both kinds of work sit in maps keyed by ids from
 * one counter that starts at 1, so 0 can stand for "none". Because callbacks may add or cancel
 * work, the loops walk a list of ids taken beforehand and look each one up again.
 * TransitionManager adds no clock of its own: it remembers the ids it started, so that they can be
 * cancelled together.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <limits>

namespace kb {

// A node still held elsewhere but marked removed counts as gone, just like a destroyed one.
bool Scheduler::ownerGone(const NodeRef& ref, bool owned) {
    if (!owned) return false;
    auto n = ref.lock();
    return !n || n->isRemoved();
}

TimerId Scheduler::after(double delayMs, std::function<void()> fn, NodeRef owner) {
    return every(delayMs, 1, std::move(fn), std::move(owner));
}

TimerId Scheduler::every(double periodMs, int iterations, std::function<void()> fn, NodeRef owner) {
    TimerId id = nextId_++;
    // Recorded now, because later an expired reference could mean either no owner or a destroyed
    // one.
    bool owned = !owner.expired();
    // The first run comes one period from now: every(100, 3) at time 50 is due at 150, 250 and
    // 350. Negative iterations become 0, which means forever.
    timers_[id] = Timer{now_ + std::max(0.0, periodMs),
                        std::max(0.0, periodMs),
                        std::max(0, iterations),
                        std::move(fn),
                        std::move(owner),
                        owned};
    return id;
}

void Scheduler::cancel(TimerId id) {
    timers_.erase(id);
}

TweenId Scheduler::to(const NodePtr& node, TweenParams params) {
    if (!node) return 0;
    if (replaceElastic_ && params.easing == Easing::OutElastic) params.easing = Easing::OutQuad;
    TweenId id = nextId_++;
    Tween t;
    t.node = node;
    // Only the start time is fixed here; the node's starting values are read in stepTweens once
    // the delay is over.
    t.start = now_ + std::max(0.0, params.delay);
    t.params = std::move(params);
    tweens_[id] = std::move(t);
    return id;
}

void Scheduler::cancelTween(TweenId id) {
    tweens_.erase(id);
}

void Scheduler::cancelTweensOf(const Node* node) {
    for (auto it = tweens_.begin(); it != tweens_.end();) {
        auto n = it->second.node.lock();
        if (!n || n.get() == node)
            it = tweens_.erase(it);
        else
            ++it;
    }
}

double Scheduler::nextWorkAt() const {
    double at = std::numeric_limits<double>::infinity();
    for (const auto& [id, t] : timers_) at = std::min(at, t.due);
    // A running tween needs every frame, so it reports the current time.
    for (const auto& [id, t] : tweens_) at = std::min(at, t.started ? now_ : t.start);
    return at;
}

void Scheduler::advanceTo(double nowMs) {
    now_ = std::max(now_, nowMs);
    // Snapshot the due timers first: timers scheduled by a callback wait for a later frame.
    std::vector<TimerId> due;
    for (auto& [id, t] : timers_)
        if (t.due <= now_ + 1e-9) due.push_back(id);
    for (TimerId id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end()) continue;  // cancelled by an earlier callback
        Timer& t = it->second;
        if (ownerGone(t.owner, t.owned)) {
            timers_.erase(it);
            continue;
        }
        // A copy, since the callback may cancel its own timer and so destroy the stored function
        // while it runs.
        std::function<void()> fn = t.fn;
        // The owner lives through its callback, which may use it by raw pointer.
        NodePtr keep = t.owned ? t.owner.lock() : nullptr;
        // The last run leaves the map before its callback, so isPending is already false inside
        // it.
        if (t.remaining == 1) {
            timers_.erase(it);
        } else {
            if (t.remaining > 1) --t.remaining;
            // Counting from the old due time avoids drift. A late timer runs once per call: with
            // period 100 and due 100, advanceTo(350) runs it once and leaves it due at 200 for the
            // next call.
            t.due += std::max(t.period, 1.0);
        }
        if (fn) fn();
    }
    // Tweens go last, so one started without delay by a timer callback takes its first step in
    // this frame.
    stepTweens();
}

void Scheduler::stepTweens() {
    std::vector<TweenId> ids;
    ids.reserve(tweens_.size());
    for (auto& [id, t] : tweens_) ids.push_back(id);
    for (TweenId id : ids) {
        auto it = tweens_.find(id);
        if (it == tweens_.end()) continue;
        Tween& tw = it->second;
        auto n = tw.node.lock();
        if (!n || n->isRemoved()) {
            tweens_.erase(it);
            continue;
        }
        if (now_ < tw.start) continue;
        const TweenProps& to = tw.params.to;
        // Every property is captured, which keeps the optional reads of `from` below valid
        // whichever targets are set.
        if (!tw.started) {
            tw.started = true;
            TweenProps& f = tw.from;
            f.x = n->x, f.y = n->y, f.alpha = n->alpha, f.xScale = n->xScale, f.yScale = n->yScale;
            f.rotation = n->rotation, f.width = n->width(), f.height = n->height();
        }
        double p = tw.params.time <= 0 ? 1.0 : (now_ - tw.start) / tw.params.time;
        double e = ease(tw.params.easing, p >= 1.0 - 1e-9 ? 1.0 : p);
        auto lerp = [e](double a, double b) { return a + (b - a) * e; };
        const TweenProps& f = tw.from;
        if (to.x) n->x = lerp(*f.x, *to.x);
        if (to.y) n->y = lerp(*f.y, *to.y);
        // An elastic easing overshoots its target, which would push alpha out of range.
        if (to.alpha) n->alpha = std::clamp(lerp(*f.alpha, *to.alpha), 0.0, 1.0);
        if (to.xScale) n->xScale = lerp(*f.xScale, *to.xScale);
        if (to.yScale) n->yScale = lerp(*f.yScale, *to.yScale);
        if (to.rotation) n->rotation = lerp(*f.rotation, *to.rotation);
        if (to.width) n->setWidth(lerp(*f.width, *to.width));
        if (to.height) n->setHeight(lerp(*f.height, *to.height));
        // The same tolerance as the timers: a tween due at a frame's time ends in that frame.
        if (p >= 1.0 - 1e-9) {
            // Moved out first, because erasing destroys the tween; the callback can then start
            // another on the same node.
            auto done = std::move(tw.params.onComplete);
            tweens_.erase(it);
            if (done) done();
        }
    }
}

TimerId TransitionManager::repeat(double periodMs, int iterations, std::function<void()> fn,
                                  NodeRef owner) {
    forgetFinished();
    TimerId id = s_.every(periodMs, iterations, std::move(fn), std::move(owner));
    timers_.insert(id);
    return id;
}

void TransitionManager::forgetFinished() {
    for (auto it = timers_.begin(); it != timers_.end();)
        it = s_.isPending(*it) ? std::next(it) : timers_.erase(it);
    for (auto it = tweens_.begin(); it != tweens_.end();)
        it = s_.isTweening(*it) ? std::next(it) : tweens_.erase(it);
}

TimerId TransitionManager::after(double delayMs, std::function<void()> fn, NodeRef owner) {
    return repeat(delayMs, 1, std::move(fn), std::move(owner));
}

void TransitionManager::cycle(const NodePtr& node, TweenParams params) {
    if (!node) return;
    // Only the animated properties get a return value, read before any delay. The caller's
    // onComplete is dropped, as the legs use that slot to chain.
    TweenProps back;
    const TweenProps& to = params.to;
    if (to.x) back.x = node->x;
    if (to.y) back.y = node->y;
    if (to.alpha) back.alpha = node->alpha;
    if (to.xScale) back.xScale = node->xScale;
    if (to.yScale) back.yScale = node->yScale;
    if (to.rotation) back.rotation = node->rotation;
    if (to.width) back.width = node->width();
    if (to.height) back.height = node->height();
    params.onComplete = nullptr;
    cycleLeg(node, std::move(params), back, generation_);
}

void TransitionManager::cycleLeg(NodeRef ref, TweenParams to, TweenProps back, uint64_t gen) {
    auto node = ref.lock();
    // A leg begun before the last cancelAll carries an older generation and ends the chain here.
    if (!node || node->isRemoved() || gen != generation_) return;
    TweenParams leg = to;
    TweenParams nextTo = to;
    nextTo.delay = 0;
    TweenProps nextBack = to.to;
    // Targets swap on each leg: a node at x 10 cycling to 50 goes to 50, then 10, then 50. The
    // delay applies to the first leg only.
    nextTo.to = back;
    leg.onComplete = [this, ref, nextTo, nextBack, gen] { cycleLeg(ref, nextTo, nextBack, gen); };
    forgetFinished();
    tweens_.insert(s_.to(node, std::move(leg)));
}

void TransitionManager::cancel(TimerId id) {
    // Ids this manager did not start are left running in the shared scheduler.
    if (timers_.erase(id)) s_.cancel(id);
}

void TransitionManager::cancelAll() {
    for (TimerId id : timers_) s_.cancel(id);
    for (TweenId id : tweens_) s_.cancelTween(id);
    timers_.clear();
    tweens_.clear();
    ++generation_;
}

size_t TransitionManager::activeCount() const {
    size_t n = 0;
    // Ended ids may linger in the sets until the next forgetFinished, so the scheduler is asked
    // about each.
    for (TimerId id : timers_) n += s_.isPending(id);
    for (TweenId id : tweens_) n += s_.isTweening(id);
    return n;
}

}  // namespace kb
