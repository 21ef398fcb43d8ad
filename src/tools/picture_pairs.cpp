/*
 * Reads the JSON list of picture sources, compares glyphs by the words of their names, and scores
 * by pixels how well a square of one picture reappears in another. For the score both sides are
 * averaged down and high-passed: the square becomes a small template, the other picture a grid,
 * and repeatScore slides one over the other for the best normalised correlation.
 * drawingRepeatScore chains these steps for a single pair, while a caller with many pairs can keep
 * the grids and call repeatScore itself. The template must come from repeatSubject, since the
 * correlation relies on its mean being zero.
 */
#include "tools/picture_pairs.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kb {

namespace {

// 1,048,576 bytes. The size is tested before parsing, so an oversized text costs no parse.
constexpr std::size_t kMaxDocumentBytes = 1 << 20;
constexpr std::size_t kMaxPuzzles = 2000;
constexpr std::size_t kMaxPicturesPerPuzzle = 4;
constexpr int kMaxPictureSide = 4096;

// Pixels are compared on pictures reduced by this much on each side: details of a few pixels
// (the grain, JPEG noise) say nothing about which drawing is shown.
constexpr int kReduction = 4;
// The high pass takes away the background's gradient and light spots: each pixel less the mean
// of the square of this radius around it, at the reduced size.
constexpr int kHighPassRadius = 2;

// Splits at hyphens and drops empty words, so doubled, leading or trailing hyphens add nothing.
std::vector<std::string> nameWords(std::string_view glyph) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : glyph) {
        if (c == '-') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The mean of `pixels` over the area [x0, x1) × [y0, y1), weighting the pixels cut by the edge
// of the area by the part of them inside it.
double areaMean(const GreyPixels& pixels, double x0, double y0, double x1, double y1) {
    double sum = 0, weight = 0;
    // floor and ceil take in each pixel the area touches, and wx and wy are its overlap with the
    // area. For x from 1.5 to 3 the columns are 1 and 2, with weights 0.5 and 1.
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
            const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            // Coordinates beyond the picture read the nearest edge pixel. The picture must not be
            // empty, since clamp needs an upper bound of at least 0.
            const int cx = std::clamp(x, 0, pixels.width - 1);
            const int cy = std::clamp(y, 0, pixels.height - 1);
            sum += wx * wy * pixels.at(cx, cy);
            weight += wx * wy;
        }
    }
    return weight > 0 ? sum / weight : 0;
}

// The area (x, y, side) of `pixels` resampled to `cells` × `cells`.
GreyGrid resample(const GreyPixels& pixels, double x, double y, double side, int cells) {
    GreyGrid g{cells, cells, std::vector<double>(static_cast<std::size_t>(cells) * cells)};
    // The step need not be whole: a side of 100 pixels over 49 cells gives about 2.04, and
    // neighbouring cells then share a pixel by weight.
    const double step = side / cells;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            g.at(i, j) = areaMean(pixels, x + i * step, y + j * step, x + (i + 1) * step,
                                  y + (j + 1) * step);
    return g;
}

GreyGrid reduced(const GreyPixels& pixels) {
    // Integer division drops the up to three last columns and rows that fill no whole cell: a
    // width of 483 gives 120 cells.
    GreyGrid g{pixels.width / kReduction, pixels.height / kReduction, {}};
    g.v.resize(static_cast<std::size_t>(g.w) * g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            g.at(x, y) = areaMean(pixels, x * kReduction, y * kReduction, (x + 1) * kReduction,
                                  (y + 1) * kReduction);
    return g;
}

GreyGrid highPassed(const GreyGrid& g) {
    // The result goes to a copy because the neighbours must still be read with their unfiltered
    // values.
    GreyGrid out = g;
    for (int y = 0; y < g.h; ++y) {
        for (int x = 0; x < g.w; ++x) {
            double sum = 0;
            int n = 0;
            for (int dy = -kHighPassRadius; dy <= kHighPassRadius; ++dy)
                for (int dx = -kHighPassRadius; dx <= kHighPassRadius; ++dx) {
                    // Clamping repeats the edge cells, so n is 25 even at the border and a flat
                    // area comes out as 0 there too.
                    sum += g.at(std::clamp(x + dx, 0, g.w - 1), std::clamp(y + dy, 0, g.h - 1));
                    ++n;
                }
            out.at(x, y) = g.at(x, y) - sum / n;
        }
    }
    return out;
}

}  // namespace

// Malformed JSON, a missing "pictures" and the throws below all end in the catch, which hands the
// exception's text to the caller. A faulty field inside a picture is milder: it stays empty and
// the picture is kept, so the positions in the list still hold.
std::optional<PictureSources> parsePictureSources(std::string_view json, std::string& error) {
    if (json.size() > kMaxDocumentBytes) {
        error = "larger than " + std::to_string(kMaxDocumentBytes) + " bytes";
        return std::nullopt;
    }
    try {
        const nlohmann::json doc = nlohmann::json::parse(json);
        const nlohmann::json& pictures = doc.at("pictures");
        if (!pictures.is_object()) throw std::runtime_error("\"pictures\" is not an object");
        if (pictures.size() > kMaxPuzzles)
            throw std::runtime_error("more than " + std::to_string(kMaxPuzzles) + " puzzles");
        PictureSources sources;
        for (const auto& [key, list] : pictures.items()) {
            if (!list.is_array() || list.size() > kMaxPicturesPerPuzzle)
                throw std::runtime_error(key + ": not a list of at most " +
                                         std::to_string(kMaxPicturesPerPuzzle) + " pictures");
            // Indexing creates the entry, so a key with an empty list is kept with no pictures.
            std::vector<PictureSource>& out = sources[key];
            for (const nlohmann::json& picture : list) {
                PictureSource source;
                // find on a value that is no object yields end() instead of throwing, so a picture
                // given as a bare string or number ends up with empty fields.
                const auto text = [&picture](const char* field) {
                    const auto found = picture.find(field);
                    return picture.is_object() && found != picture.end() && found->is_string()
                               ? found->get<std::string>()
                               : std::string();
                };
                source.glyph = text("glyph");
                source.context = text("context");
                if (picture.is_object()) {
                    const auto box = picture.find("subject");
                    if (box != picture.end() && box->is_array() && box->size() == 3 &&
                        std::all_of(box->begin(), box->end(), [](const nlohmann::json& n) {
                            // The type is tested first because get throws on a string, which would
                            // fail the whole document. The range keeps the values within an int
                            // and x + size in repeatSubject from overflowing. A box such as [10,
                            // 20, 5000] is ignored.
                            return n.is_number_integer() && n.get<long long>() >= 0 &&
                                   n.get<long long>() <= kMaxPictureSide;
                        }))
                        source.subject = PixelBox{(*box)[0].get<int>(), (*box)[1].get<int>(),
                                                  (*box)[2].get<int>()};
                }
                out.push_back(std::move(source));
            }
        }
        return sources;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

// Empty names are left out, so two pictures without a context do not seem to share one.
std::set<std::string> glyphsOf(const PictureSource& picture) {
    std::set<std::string> glyphs;
    if (!picture.glyph.empty()) glyphs.insert(picture.glyph);
    if (!picture.context.empty()) glyphs.insert(picture.context);
    return glyphs;
}

// Keeps the words outside poseWords in their order and joins them again: "full-moon-face" gives
// "moon". Words match whole and by case, so "faces" stays.
std::string glyphSubject(std::string_view glyph) {
    static const std::set<std::string> poseWords = {
        "face", "oncoming", "full",  "low",    "not",  "done", "open",  "closed", "front",
        "side", "default",  "light", "medium", "dark", "man",  "woman", "person"};
    std::string subject;
    for (const std::string& word : nameWords(glyph)) {
        if (poseWords.count(word)) continue;
        if (!subject.empty()) subject += '-';
        subject += word;
    }
    // A name of pose words only ("full", "low") is its own subject.
    return subject.empty() ? std::string(glyph) : subject;
}

bool sameThing(const std::string& a, const std::string& b, const GlyphFamilies& families) {
    if (a == b || glyphSubject(a) == glyphSubject(b)) return true;
    // Both glyphs must be in the table before their families are compared; two unlisted glyphs are
    // not one family.
    const auto fa = families.find(a), fb = families.find(b);
    return fa != families.end() && fb != families.end() && fa->second == fb->second;
}

std::optional<GreyGrid> repeatSubject(const GreyPixels& one, const PixelBox& box) {
    // A box reaching outside is refused, as clamping would fill the template with repeated edge
    // pixels.
    if (box.size <= 0 || box.x < 0 || box.y < 0 || box.x + box.size > one.width ||
        box.y + box.size > one.height)
        return std::nullopt;
    // 196 / 4 makes a template of 49 × 49 cells, the scale at which reduced() leaves a corner
    // object in the other picture.
    const int cells = kCornerObjectSize / kReduction;
    GreyGrid t = highPassed(resample(one, box.x, box.y, box.size, cells));
    // Zero mean, so the correlation needs no window mean of the template.
    double mean = 0;
    for (const double v : t.v) mean += v;
    mean /= static_cast<double>(t.v.size());
    for (double& v : t.v) v -= mean;
    return t;
}

GreyGrid repeatPicture(const GreyPixels& two) {
    return highPassed(reduced(two));
}

double repeatScore(const GreyGrid& t, const GreyGrid& p) {
    const int cells = t.w;
    // A template larger than the picture fits nowhere, so there is no window to score.
    if (cells <= 0 || t.h != cells || p.w < cells || p.h < cells) return 0;
    const double n = static_cast<double>(cells) * cells;
    double tNorm = 0;
    for (const double v : t.v) tNorm += v * v;
    // A template left flat by the high pass has no pattern to match, and its norm would be a
    // divisor near zero.
    if (tNorm <= 1e-9) return 0;
    tNorm = std::sqrt(tNorm);

    // Sums of the picture and of its squares over every window, from running sums.
    const int W = p.w + 1;
    // Both tables have an extra row and column of zeros at the top and left, so windows at x = 0
    // or y = 0 need no special case.
    std::vector<double> s1(static_cast<std::size_t>(W) * (p.h + 1)), s2(s1.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y + 1) * W + x + 1;
            const double v = p.at(x, y);
            // The cell plus the sums to its left and above it, less the part counted in both.
            s1[at] = v + s1[at - 1] + s1[at - W] - s1[at - W - 1];
            s2[at] = v * v + s2[at - 1] + s2[at - W] - s2[at - W - 1];
        }
    // Four look-ups give a window's sum whatever its size: a marks its upper left corner in the
    // table and b its lower left one.
    const auto windowSum = [W, cells](const std::vector<double>& s, int x, int y) {
        const std::size_t a = static_cast<std::size_t>(y) * W + x;
        const std::size_t b = a + static_cast<std::size_t>(cells) * W;
        return s[b + cells] - s[b] - s[a + cells] + s[a];
    };

    // Starting at 0 means that a picture with only negative correlations answers 0.
    double best = 0;
    for (int y = 0; y + cells <= p.h; ++y) {
        for (int x = 0; x + cells <= p.w; ++x) {
            const double sum = windowSum(s1, x, y);
            // This is n times the variance: for the values 1 and 3 it is 10 - 16 / 2 = 2. Rounding
            // can bring it slightly below zero, and the test that follows keeps such a value from
            // the square root.
            const double variance = windowSum(s2, x, y) - sum * sum / n;
            if (variance <= 1e-9) continue;  // a flat window matches nothing
            double cross = 0;
            for (int j = 0; j < cells; ++j) {
                // Row pointers keep index arithmetic out of the innermost loop, which makes 2,401
                // products per window for a 49-cell template.
                const double* row = &p.v[static_cast<std::size_t>(y + j) * p.w + x];
                const double* trow = &t.v[static_cast<std::size_t>(j) * cells];
                for (int i = 0; i < cells; ++i) cross += trow[i] * row[i];
            }
            best = std::max(best, cross / (tNorm * std::sqrt(variance)));
        }
    }
    return best;
}

double drawingRepeatScore(const GreyPixels& one, const PixelBox& box, const GreyPixels& two) {
    const auto t = repeatSubject(one, box);
    // A box that cannot be used answers 0, the same as no likeness.
    return t ? repeatScore(*t, repeatPicture(two)) : 0;
}

}  // namespace kb
