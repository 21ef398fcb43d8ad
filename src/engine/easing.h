#pragma once

namespace kb {

enum class Easing { Linear, InQuad, OutQuad, InOutQuad, OutBack, OutBounce, OutElastic, OutExpo };

// Maps linear progress p in [0, 1] to eased progress; every easing gives 0 at 0 and 1 at 1.
double ease(Easing e, double p);

}  // namespace kb
