#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/easing.h"

namespace kb {

using TimerId = uint64_t;
using TweenId = uint64_t;

// Target values of a tween; absent fields are left alone.
struct TweenProps {
    // Default initialisers let callers name only the fields they animate.
    std::optional<double> x{}, y{}, alpha{}, xScale{}, yScale{}, rotation{}, width{}, height{};
};

struct TweenParams {
    double time = 500;  // ms
    double delay = 0;   // ms
    Easing easing = Easing::Linear;
    TweenProps to;
    std::function<void()> onComplete;
};

// How long a node's timer may wait: until the node is removed, or also until the transition
// manager cancels all its timers (a main menu or category view being built).
enum class Lifetime { node, view };

}  // namespace kb
