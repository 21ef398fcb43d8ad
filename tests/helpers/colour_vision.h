/*
 * Turns screenshots into numbers a test can compare. Shot reads a PNG into memory and hands out
 * single pixels as Rgb; such a colour can go through simulate, then either through toLab into
 * deltaE2000 or straight into contrastRatio. Rgb holds gamma-encoded values throughout, and each
 * function converts to linear light itself, so callers must not pass linear values. The colour
 * functions keep no state and can be called in any order.
 */
#pragma once

// Colour checks on screenshots: the common colour-vision deficiencies simulated at full
// severity (Machado, Oliveira and Fernandes 2009, applied to linear RGB), the CIEDE2000 colour
// difference, and the contrast ratio of two colours as accessibility guidelines define it.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kb::test {

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..255, gamma-encoded
};

// Reduced or missing response of the red-, green- and blue-sensitive cones, in this order.
enum class Vision { protan, deutan, tritan };

// The sRGB decoding curve, 0..255 to 0..1. Values up to 10 take the straight part (10 / 255 =
// 0.039), 11 and above the power curve.
inline double toLinear(double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
inline double toEncoded(double l) {
    // A simulated colour can leave the displayable range: pure green under protan gives 1.052583
    // for red and -0.048116 for blue, which become 255 and 0.
    l = std::clamp(l, 0.0, 1.0);
    return 255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

// `c` as a viewer with the deficiency sees it.
inline Rgb simulate(const Rgb& c, Vision v) {
    using M = std::array<std::array<double, 3>, 3>;
    // Each row makes one output channel from linear red, green and blue. The rows sum to 1 within
    // rounding, so greys stay grey in all three matrices.
    static const M protan{{{0.152286, 1.052583, -0.204868},
                           {0.114503, 0.786281, 0.099216},
                           {-0.003882, -0.048116, 1.051998}}};
    static const M deutan{{{0.367322, 0.860646, -0.227968},
                           {0.280085, 0.672501, 0.047413},
                           {-0.011820, 0.042940, 0.968881}}};
    static const M tritan{{{1.255528, -0.076749, -0.178779},
                           {-0.078411, 0.930809, 0.147602},
                           {0.004733, 0.691367, 0.303900}}};
    const M& m = v == Vision::protan ? protan : v == Vision::deutan ? deutan : tritan;
    const double l[3] = {toLinear(c.r), toLinear(c.g), toLinear(c.b)};
    double o[3];
    for (int i = 0; i < 3; ++i) o[i] = m[i][0] * l[0] + m[i][1] * l[1] + m[i][2] * l[2];
    return Rgb{toEncoded(o[0]), toEncoded(o[1]), toEncoded(o[2])};
}

struct Lab {
    double L = 0, a = 0, b = 0;
};

// CIE L*a*b* under D65.
inline Lab toLab(const Rgb& c) {
    const double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
    // Dividing by the white point makes X, Y and Z about 1 for white, which gives L = 100 and a
    // and b near 0.
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // The straight part near zero avoids the cube root's steep start. Black gives f = 16 / 116 and
    // so L = 0.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return Lab{116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

// CIEDE2000 (Sharma, Wu and Dalal 2005), kL = kC = kH = 1.
inline double deltaE2000(const Lab& x, const Lab& y) {
    const double pi = 3.14159265358979323846;
    auto rad = [pi](double d) { return d * pi / 180; };
    auto deg = [pi](double r) { return r * 180 / pi; };
    const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b), cm = (c1 + c2) / 2;
    // g stretches the a axis for dull colours: at zero mean chroma it is 0.5, so a grows by half,
    // and it falls towards 0 as chroma rises.
    const double p7 = std::pow(25.0, 7),
                 g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + p7)));
    const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    const double c1p = std::hypot(a1, x.b), c2p = std::hypot(a2, y.b);
    auto hue = [&](double b, double a) {
        // A grey has no hue; the 0 chosen here is what lets the mean hue below work for it.
        if (a == 0 && b == 0) return 0.0;
        double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
    double dh = 0;
    // Takes the short way round the circle: from 350 to 10 degrees the difference is -340,
    // corrected to 20. With a grey on either side it stays 0.
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dL = y.L - x.L, dC = c2p - c1p;
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
    const double lm = (x.L + y.L) / 2, cmp = (c1p + c2p) / 2;
    // If one colour is grey its hue is 0, so the plain sum is the other one's hue. Otherwise the
    // mean lies on the shorter arc: 10 and 200 degrees differ by 190 and sum to 210, giving 285,
    // not 105.
    double hm = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::abs(h1 - h2) <= 180)
            hm = (h1 + h2) / 2;
        else
            hm = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                     0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
    const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + p7));
    const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
    const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
    // Couples the chroma and hue differences for strong colours around hue 275, the blues;
    // elsewhere dTheta, and with it this term, fades to nearly 0.
    const double rt = -std::sin(rad(2 * dTheta)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

inline double relativeLuminance(const Rgb& c) {
    return 0.2126 * toLinear(c.r) + 0.7152 * toLinear(c.g) + 0.0722 * toLinear(c.b);
}
// The order of the colours does not matter. The 0.05 keeps the divisor above zero: black on white
// gives 1.05 / 0.05 = 21.
inline double contrastRatio(const Rgb& x, const Rgb& y) {
    const double a = relativeLuminance(x), b = relativeLuminance(y);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A screenshot's pixels, read back from its PNG file.
class Shot {
  public:
    static std::optional<Shot> load(const std::string& path) {
        SDL_Surface* raw = IMG_Load(path.c_str());
        if (!raw) return std::nullopt;
        // One fixed pixel format, whatever the PNG holds, so that the shifts in at() pick the
        // right channels.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        if (!s) return std::nullopt;
        Shot shot;
        shot.w = s->w, shot.h = s->h;
        shot.px.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
        // A surface row may be padded: pitch is its length in bytes, so pitch / 4 is the step in
        // pixels. The copy is packed, with w pixels to a row.
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                shot.px[static_cast<size_t>(y * s->w + x)] =
                    static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        SDL_FreeSurface(s);
        return shot;
    }
    int w = 0, h = 0;
    // Coordinates outside the picture give the nearest edge pixel. The shot must have at least one
    // pixel, as the clamp needs w and h above 0.
    Rgb at(int x, int y) const {
        const Uint32 p =
            px[static_cast<size_t>(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
        return Rgb{static_cast<double>((p >> 16) & 0xff), static_cast<double>((p >> 8) & 0xff),
                   static_cast<double>(p & 0xff)};
    }
    // Row by row from the top, each pixel as 0xAARRGGBB; at() ignores the alpha.
    std::vector<Uint32> px;
};

}  // namespace kb::test
