#pragma once

// What the two pictures of a puzzle show, and the checks that they are two different drawings:
// no glyph drawn in both, no main subject that is the other's in another pose, no picture
// shared by two puzzles, and no drawing of picture 1 found again in picture 2 by its pixels.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grey_pixels.h"

namespace kb {

// A square area of a picture, in pixels.
struct PixelBox {
    int x = 0, y = 0, size = 0;
};

// The source of one picture, as content/pictures.json names it.
struct PictureSource {
    std::string glyph;                // the main subject
    std::string context;              // the smaller object in the corner; empty when none
    std::optional<PixelBox> subject;  // where the main subject is drawn
};

// Puzzle key → its pictures in order.
using PictureSources = std::map<std::string, std::vector<PictureSource>>;

// Reads content/pictures.json: {"pictures": {"<key>": [{"glyph", "context"?, "subject"?}, …]}}
// with "subject" as [x, y, size]. A picture without a text "glyph" gets an empty glyph. Nullopt,
// with the reason in `error`, for a text that is not such a document, or one beyond the limits
// (1 MB, 2,000 puzzles, 4 pictures a puzzle).
std::optional<PictureSources> parsePictureSources(std::string_view json, std::string& error);

// The glyphs drawn anywhere in a picture: its main subject and its corner object.
std::set<std::string> glyphsOf(const PictureSource& picture);

// The thing a glyph's name names, without the words that only say how it is shown ("face",
// "oncoming", "full", "low", "not", "done", "open", "closed", "front", "side"), who does it
// ("man", "woman", "person") or its skin tone ("default", "light", ...): "tiger-face" and
// "tiger" are both "tiger", "woman-golfing" and "person-golfing-default" both "golfing".
std::string glyphSubject(std::string_view glyph);

// Glyph → family: glyphs of one family are one thing in different poses, where their names
// do not tell ("crescent-moon" and "full-moon").
using GlyphFamilies = std::map<std::string, std::string>;

// Whether `a` and `b` are the same thing: the same glyph, the same subject, or one family.
bool sameThing(const std::string& a, const std::string& b, const GlyphFamilies& families);

// The side a corner object is drawn at, in pixels of a 480-pixel picture: picture 1's subject is
// scaled to it before it is looked for in picture 2.
inline constexpr int kCornerObjectSize = 196;

// How strongly a drawing of picture `one`'s subject (the area `box`, scaled to the size of a
// corner object) is found anywhere in picture `two`: the best normalised cross-correlation of
// the high-passed grey pixels over every place in `two`, from -1 to 1. Works on pictures
// reduced by 4 on each side, so smaller details than that are not compared. 0 when the box
// lies outside `one` or `two` is smaller than the scaled subject.
double drawingRepeatScore(const GreyPixels& one, const PixelBox& box, const GreyPixels& two);

// The same in steps, so one picture can be compared with many: grey levels on a grid.
struct GreyGrid {
    int w = 0, h = 0;
    std::vector<double> v;
    double& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};
// Picture 1's subject, scaled, reduced and high-passed; nullopt when the box lies outside it.
std::optional<GreyGrid> repeatSubject(const GreyPixels& one, const PixelBox& box);
// Picture 2, reduced and high-passed.
GreyGrid repeatPicture(const GreyPixels& two);
// The best correlation of a subject anywhere in a picture, as drawingRepeatScore answers it.
double repeatScore(const GreyGrid& subject, const GreyGrid& picture);

// From this score on, picture 2 is taken to draw picture 1's subject again. Measured on the
// catalogue whose scenes drew picture 1's emoji again in the corner: 98 of those 102 repeats
// scored 0.45 to 0.92 (the others 0.17, a thin worm, and 0.39 to 0.40, which the glyph names
// catch); 1,987 unrelated pairs (picture 1 of each puzzle against picture 2 of the next ten)
// scored 0.35 at the 99th percentile and 0.55 at most.
inline constexpr double kDrawingRepeatThreshold = 0.45;

}  // namespace kb
