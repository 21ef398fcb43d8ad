#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/node.h"
#include "engine/timing.h"

namespace kb {

// The frame clock with one-shot and repeating timers and tweens. Timers and tweens refer to
// their node weakly: once it is removed they end without running. Timers due in the same
// frame run in the order they were scheduled.
class Scheduler {
  public:
    double now() const { return now_; }
    uint64_t frame() const { return frame_; }

    // Runs `fn` once after `delayMs`; never runs if `owner` is given and gets removed.
    TimerId after(double delayMs, std::function<void()> fn, NodeRef owner = {});
    // Runs `fn` every `periodMs`, `iterations` times (0: until cancelled).
    TimerId every(double periodMs, int iterations, std::function<void()> fn, NodeRef owner = {});
    void cancel(TimerId id);
    bool isPending(TimerId id) const { return timers_.count(id) > 0; }

    // Animates `node` towards the target values; returns 0 when the node is null.
    TweenId to(const NodePtr& node, TweenParams params);
    void cancelTween(TweenId id);
    void cancelTweensOf(const Node* node);
    bool isTweening(TweenId id) const { return tweens_.count(id) > 0; }

    // Moves the clock to `nowMs` (never backwards): runs the due timers, then steps tweens.
    void advanceTo(double nowMs);
    void nextFrame() { ++frame_; }

    // The earliest clock time at which advanceTo has anything to do: now while a tween runs,
    // else the next timer or delayed tween; infinity when nothing is scheduled.
    double nextWorkAt() const;

    size_t pendingTimerCount() const { return timers_.size(); }
    size_t activeTweenCount() const { return tweens_.size(); }

    // In the desktop simulator pop-ins use quadratic ease-out instead of the elastic one.
    void setReplaceElastic(bool on) { replaceElastic_ = on; }

  private:
    struct Timer {
        double due;
        double period;
        int remaining;  // 0 = forever
        std::function<void()> fn;
        NodeRef owner;
        bool owned;
    };
    struct Tween {
        NodeRef node;
        bool started = false;
        double start;  // when the delay ends
        TweenParams params;
        TweenProps from;
    };
    static bool ownerGone(const NodeRef& ref, bool owned);
    void stepTweens();

    double now_ = 0;
    uint64_t frame_ = 0;
    uint64_t nextId_ = 1;
    std::map<TimerId, Timer> timers_;  // ids grow, so map order is scheduling order
    std::map<TweenId, Tween> tweens_;
    bool replaceElastic_ = false;
};

// The transition and timer manager: repeating timers and back-and-forth cycles that can all
// be cancelled at once when a view is rebuilt.
class TransitionManager {
  public:
    explicit TransitionManager(Scheduler& s) : s_(s) {}
    // Repeats `fn` every `periodMs`, `iterations` times (0: forever).
    TimerId repeat(double periodMs, int iterations, std::function<void()> fn, NodeRef owner = {});
    // A one-shot timer that cancelAll() also stops.
    TimerId after(double delayMs, std::function<void()> fn, NodeRef owner = {});
    // Tweens `node` to the targets and back again, over and over (each leg `params.time`).
    void cycle(const NodePtr& node, TweenParams params);
    // Stops one of its timers (a repeating one too); unknown ids are ignored.
    void cancel(TimerId id);
    void cancelAll();
    size_t activeCount() const;

  private:
    void cycleLeg(NodeRef node, TweenParams to, TweenProps back, uint64_t generation);
    // Drops the ids of timers and tweens that have ended, so the lists stay small.
    void forgetFinished();
    Scheduler& s_;
    std::set<TimerId> timers_;
    std::set<TweenId> tweens_;
    uint64_t generation_ = 0;
};

}  // namespace kb
