// The picture check reads a picture's format and size from its header alone and refuses what
// is too large to decode, before any decoder runs.

#include "engine/picture_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/picture_bombs.h"

namespace kb {
namespace {

using testing::blackPng;
using testing::jpegHeader;

TEST(PictureCheck, TheHeaderDecidesAndOnlyPngAndJpegPass) {
    struct Row {
        const char* what;
        std::string bytes;
        bool readable;  // a header with a size
        bool allowed;   // within the caps
        int w = 0, h = 0;
    };
    const std::string png720 = blackPng(720, 720);
    // In a PNG an 8-byte signature and a 4-byte chunk length come first, so bytes 12 to 15 hold
    // the type of the first chunk. Overwriting them leaves the size bytes as they were and only
    // the chunk's type wrong.
    std::string notFirst = png720;
    notFirst.replace(12, 4, "gAMA");  // the first chunk must be the header chunk
    // Two caps meet in these rows: 4097 x 10 is only 40,970 pixels and is still refused, while
    // 4096 x 4096 makes 16,777,216 pixels and 4096 x 3906 makes 15,998,976, one on each side of 16
    // million. The strings with zero bytes in them are given their length, since a plain literal
    // would end at the first zero.
    const std::vector<Row> rows = {
        {"a 720 x 720 PNG", png720, true, true, 720, 720},
        {"a 30000 x 30000 PNG", blackPng(30000, 30000), true, false, 30000, 30000},
        {"a 16000 x 16000 PNG", blackPng(16000, 16000), true, false, 16000, 16000},
        {"an 8000 x 8000 PNG", blackPng(8000, 8000), true, false, 8000, 8000},
        {"4097 pixels wide", blackPng(4097, 10), true, false, 4097, 10},
        {"4096 x 4096: more than 16 million pixels", blackPng(4096, 4096), true, false, 4096, 4096},
        {"4096 x 3906: just under 16 million pixels", blackPng(4096, 3906), true, true, 4096, 3906},
        {"a baseline JPEG", jpegHeader(480, 360), true, true, 480, 360},
        {"a progressive JPEG", jpegHeader(640, 480, 0xc2), true, true, 640, 480},
        {"a 30000 x 30000 JPEG", jpegHeader(30000, 30000), true, false, 30000, 30000},
        {"a JPEG whose height comes later", jpegHeader(640, 0), false, false},
        {"a JPEG cut short", jpegHeader(640, 480).substr(0, 24), false, false},
        {"a PNG cut short", png720.substr(0, 20), false, false},
        {"a PNG whose first chunk is not its header", notFirst, false, false},
        {"a PNG of width 0", blackPng(0, 10), false, false},
        {"a GIF", std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13), false, false},
        {"a BMP", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14), false,
         false},
        {"a WebP", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), false, false},
        {"an HTML error page", "<html><body>500</body></html>", false, false},
        {"nothing", "", false, false},
        {"a JPEG of nothing but fill bytes", "\xff\xd8" + std::string(100000, '\xff'), false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string why;
        const auto header = readPictureHeader(row.bytes, &why);
        // An assertion, because the lines further down dereference the header. A mismatch ends the
        // whole test, so the rows after it are not run.
        ASSERT_EQ(header.has_value(), row.readable) << why;
        // Rows without a readable header need a reason and nothing else; their w and h stay at 0
        // and are not compared.
        if (!header) {
            EXPECT_FALSE(why.empty()) << "a refusal says why";
            continue;
        }
        EXPECT_EQ(header->width, row.w);
        EXPECT_EQ(header->height, row.h);
        EXPECT_EQ(pictureSizeAllowed(*header, &why), row.allowed) << why;
    }
}

TEST(PictureCheck, LargePicturesAreDecodedToTwiceTheirDrawnSize) {
    struct Row {
        const char* what;
        int w, h, limitW, limitH, wantW, wantH;
    };
    // The expected sizes follow one factor for both axes: the larger of limit / size, and at most
    // 1. For 3000 x 1000 within 640 x 600 that is 0.6 rather than 0.213, giving 1800 x 600; for
    // the banner it is 400 / 100 = 4, so its size stays. A limit of 0 takes no part: 400 and 0
    // scale 4000 x 1000 by 0.1.
    const std::vector<Row> rows = {
        {"a friend's 720 x 720 picture drawn at 50 points", 720, 720, 200, 200, 200, 200},
        {"a 100 x 100 picture drawn at 50 points keeps its pixels", 100, 100, 200, 200, 100, 100},
        {"exactly the limit", 200, 200, 200, 200, 200, 200},
        {"a banner short of pixels on one axis is not made smaller", 4000, 100, 1280, 400, 4000,
         100},
        {"the axis that needs most keeps its limit", 3000, 1000, 640, 600, 1800, 600},
        {"no limit known", 4000, 3000, 0, 0, 4000, 3000},
        {"a limit on one axis only", 4000, 1000, 400, 0, 400, 100},
        {"never below one pixel", 4000, 1, 10, 10, 4000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PictureSize s =
            decodedPictureSize({PictureFormat::Png, row.w, row.h}, row.limitW, row.limitH);
        EXPECT_EQ(s.width, row.wantW);
        EXPECT_EQ(s.height, row.wantH);
    }
}

}  // namespace
}  // namespace kb
