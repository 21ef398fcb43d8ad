/*
 * Turns linear progress into eased progress, clamping the input and returning both ends exactly so
 * that the curves themselves only have to hold strictly between 0 and 1.
 */
#include "engine/easing.h"

#include <algorithm>
#include <cmath>

namespace kb {

namespace {
// Four parabolas of equal steepness. As n is d squared, neighbours meet at exactly 1: at p = 2 / d
// the second gives 0.25 + 0.75.
double bounceOut(double p) {
    const double n = 7.5625, d = 2.75;
    if (p < 1 / d) return n * p * p;
    if (p < 2 / d) {
        p -= 1.5 / d;
        return n * p * p + 0.75;
    }
    if (p < 2.5 / d) {
        p -= 2.25 / d;
        return n * p * p + 0.9375;
    }
    p -= 2.625 / d;
    return n * p * p + 0.984375;
}
}  // namespace

double ease(Easing e, double p) {
    p = std::clamp(p, 0.0, 1.0);
    if (p <= 0) return 0;
    // OutExpo and OutElastic miss 1 by up to 0.001 at the end, so without this an animation would
    // stop just off its target.
    if (p >= 1) return 1;
    switch (e) {
        case Easing::Linear:
            return p;
        case Easing::InQuad:
            return p * p;
        case Easing::OutQuad:
            return p * (2 - p);
        case Easing::InOutQuad:
            return p < 0.5 ? 2 * p * p : -1 + (4 - 2 * p) * p;
        case Easing::OutBack: {
            // This s makes the curve overshoot to about 1.1, near p = 0.58, before it settles.
            const double s = 1.70158;
            double q = p - 1;
            return q * q * ((s + 1) * q + s) + 1;
        }
        case Easing::OutBounce:
            return bounceOut(p);
        case Easing::OutElastic: {
            const double period = 0.3;
            return std::pow(2, -10 * p) * std::sin((p - period / 4) * (2 * M_PI) / period) + 1;
        }
        case Easing::OutExpo:
            return 1 - std::pow(2, -10 * p);
    }
    return p;
}

}  // namespace kb
