/*
 * Reads the format and pixel size of a PNG or JPEG from its leading bytes, without decoding any
 * pixels. All input comes through a callback that copies bytes from an offset and returns how many
 * it got, so memory and files share the same parsers. The signature chooses the parser, and a
 * failure gives an empty result with the reason in the optional why string. Separate steps then
 * compare the declared size with the limits and work out the size to decode to.
 */
#include "engine/picture_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kb {

namespace {

// Bounds the walk over JPEG segments by offset, while the next constant bounds it by count. A
// segment takes at most 65537 bytes with its marker, so sixteen of the largest already pass the
// byte limit.
constexpr std::uint64_t kJpegHeaderBytes = 1024 * 1024;
constexpr int kJpegHeaderSegments = 64;

// Lets a parser record the reason and return in one statement; why may be null.
std::optional<PictureHeader> refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
}

// The bytes are widened before shifting, because a first byte of 0x80 or more shifted by 24 would
// not fit a signed int. Bytes 00 00 01 00 give 256.
std::uint32_t be32(const unsigned char* b) {
    return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
           (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}
unsigned be16(const unsigned char* b) {
    return (static_cast<unsigned>(b[0]) << 8) | b[1];
}

// A short read counts as failure, and out may then be only partly filled.
bool readExactly(const PictureBytes& read, std::uint64_t offset, std::size_t n, void* out) {
    return read(offset, n, out) == n;
}

std::optional<PictureHeader> pngHeader(const PictureBytes& read, std::string* why) {
    // Signature (8), then the first chunk, which must be IHDR: length 13, type, width, height,
    // bit depth, colour type, compression, filter, interlace.
    unsigned char b[8 + 8 + 13];
    // One read of 29 bytes covers everything up to the interlace byte. The signature itself was
    // already compared by readPictureHeader().
    if (!readExactly(read, 0, sizeof b, b)) return refuse(why, "the PNG header is cut short");
    if (be32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
        return refuse(why, "the PNG does not start with its header chunk");
    const std::uint32_t w = be32(b + 16), h = be32(b + 20);
    // The upper bound keeps both sides within a positive int for the conversion below.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return refuse(why, "the PNG declares no usable size");
    const unsigned depth = b[24], colour = b[25];
    // Each colour type allows only certain depths: a palette image (type 3) with depth 16 is
    // refused, while greyscale (type 0) with depth 16 passes.
    const bool known =
        (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
        (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
        ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
    if (!known || b[26] != 0 || b[27] != 0 || b[28] > 1)
        return refuse(why, "the PNG header names an unknown pixel layout");
    PictureHeader header;
    header.format = PictureFormat::Png;
    // Kept within int: anything this large is refused by the size check anyway.
    header.width = static_cast<int>(std::min<std::uint32_t>(w, 0x7fffffff));
    header.height = static_cast<int>(std::min<std::uint32_t>(h, 0x7fffffff));
    return header;
}

// Walks the JPEG's segments the way its decoder does, to the first frame header (SOF0 to SOF15
// but for DHT, JPG and DAC), and reads the size it declares.
std::optional<PictureHeader> jpegHeader(const PictureBytes& read, std::string* why) {
    std::uint64_t at = 2;  // past the start-of-image marker
    for (int segment = 0; segment < kJpegHeaderSegments; ++segment) {
        // Leaves the loop for the shared refusal at the end, the same one that running out of
        // segments reaches.
        if (at > kJpegHeaderBytes) break;
        unsigned char m[2];
        if (!readExactly(read, at, 2, m)) return refuse(why, "the JPEG header is cut short");
        if (m[0] != 0xff) return refuse(why, "the JPEG header is damaged");
        // Fill bytes: any number of 0xff before a marker.
        int fill = 0;
        while (m[1] == 0xff) {
            if (++fill > 64) return refuse(why, "the JPEG header is damaged");
            ++at;
            // Reading the pair again one byte further slides the window. For FF FF C0 the first
            // pair is FF FF and the next FF C0, so at ends on the 0xff right before the marker
            // code.
            if (!readExactly(read, at, 2, m)) return refuse(why, "the JPEG header is cut short");
        }
        const unsigned marker = m[1];
        // Now at the length field, or at the next marker when this one has no length.
        at += 2;
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
        // Start of image, end of image, start of scan or a zero byte: none of them may come before
        // the frame header here.
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda || marker == 0x00)
            return refuse(why, "the JPEG has no frame header before its pixels");
        unsigned char len[2];
        if (!readExactly(read, at, 2, len)) return refuse(why, "the JPEG header is cut short");
        const unsigned length = be16(len);
        // The length includes its own two bytes, so a smaller value is impossible, and 0 would
        // leave the walk in place.
        if (length < 2) return refuse(why, "the JPEG header is damaged");
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Holds the sample precision, height, width and component count, in that order. The
            // minimum length of 8 is these six bytes plus the two of the length. Bytes 08 01 2C 01
            // 90 03 mean 300 high, 400 wide and 3 components.
            unsigned char f[6];
            if (length < 8 || !readExactly(read, at + 2, sizeof f, f))
                return refuse(why, "the JPEG frame header is cut short");
            const unsigned h = be16(f + 1), w = be16(f + 3), components = f[5];
            // A height of 0 is given later in the pixels (a DNL marker): no size up front.
            if (w == 0 || h == 0) return refuse(why, "the JPEG declares no usable size");
            if (components == 0 || components > 4)
                return refuse(why, "the JPEG frame header names an unknown pixel layout");
            PictureHeader header;
            header.format = PictureFormat::Jpeg;
            header.width = static_cast<int>(w), header.height = static_cast<int>(h);
            return header;
        }
        // Counted from the length field, this lands on the next marker: a first segment of length
        // 16 has its length at offset 4, so the walk goes on at 20.
        at += length;
    }
    return refuse(why, "the JPEG has no frame header in its first segments");
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(const PictureBytes& read, std::string* why) {
    unsigned char sig[8];
    const std::size_t got = read(0, sizeof sig, sig);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // The count is tested first, because after a short read the rest of sig is uninitialised.
    if (got == sizeof sig && std::memcmp(sig, png, sizeof png) == 0) return pngHeader(read, why);
    // The third byte is already the 0xff of the first segment's marker, which is where
    // jpegHeader() starts.
    if (got >= 3 && sig[0] == 0xff && sig[1] == 0xd8 && sig[2] == 0xff)
        return jpegHeader(read, why);
    return refuse(why, got == 0 ? "the picture is empty" : "the picture is neither PNG nor JPEG");
}

std::optional<PictureHeader> readPictureHeader(std::string_view bytes, std::string* why) {
    return readPictureHeader(
        [bytes](std::uint64_t offset, std::size_t n, void* out) -> std::size_t {
            // An offset past the end must return here, or the unsigned subtraction below would
            // wrap. With 10 bytes, offset 8 and n = 6, take is 2.
            if (offset >= bytes.size()) return 0;
            const std::size_t take =
                std::min<std::size_t>(n, bytes.size() - static_cast<std::size_t>(offset));
            std::memcpy(out, bytes.data() + offset, take);
            return take;
        },
        why);
}

std::optional<PictureHeader> readPictureHeaderOfFile(const std::filesystem::path& file,
                                                     std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return refuse(why, "the picture cannot be opened");
    return readPictureHeader(
        [&in](std::uint64_t offset, std::size_t n, void* out) -> std::size_t {
            // An earlier read past the end leaves the stream failed, and the seek would then fail
            // as well.
            in.clear();
            in.seekg(static_cast<std::streamoff>(offset));
            if (!in) return 0;
            in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
            // After a short read this is the number of bytes really delivered, which readExactly()
            // compares with the request.
            return static_cast<std::size_t>(in.gcount());
        },
        why);
}

bool pictureSizeAllowed(const PictureHeader& header, std::string* why) {
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, too much for a 32-bit int. Sizes
    // exactly at the limits are allowed.
    const long long pixels = static_cast<long long>(header.width) * header.height;
    if (header.width <= kPictureMaxSide && header.height <= kPictureMaxSide &&
        pixels <= kPictureMaxPixels)
        return true;
    if (why)
        *why = "the picture is " + std::to_string(header.width) + " x " +
               std::to_string(header.height) + " pixels, more than " +
               std::to_string(kPictureMaxSide) + " on a side or " +
               std::to_string(kPictureMaxPixels) + " in all";
    return false;
}

// The reason in why comes from whichever step refused, reading or size.
std::optional<PictureHeader> checkPictureFile(const std::filesystem::path& file, std::string* why) {
    auto header = readPictureHeaderOfFile(file, why);
    if (!header || !pictureSizeAllowed(*header, why)) return std::nullopt;
    return header;
}

// A limit of 0 or less means that axis is free. Sides are raised to at least 1 first, so the
// divisions below never divide by zero.
PictureSize decodedPictureSize(const PictureHeader& header, int limitW, int limitH) {
    const int w = std::max(1, header.width), h = std::max(1, header.height);
    const bool overW = limitW > 0 && w > limitW, overH = limitH > 0 && h > limitH;
    if (!overW && !overH) return {w, h};
    // The axis that needs the most keeps its limit; the other follows the shape.
    double f = 0;
    // The larger ratio wins, so the result can exceed the other limit: 4000 x 1000 with limits
    // 1000 and 500 gives ratios 0.25 and 0.5, hence 2000 x 500.
    if (limitW > 0) f = std::max(f, static_cast<double>(limitW) / w);
    if (limitH > 0) f = std::max(f, static_cast<double>(limitH) / h);
    // One side may already be within its limit: 4000 x 300 with limits 1000 and 500 has a ratio
    // above 1 for the height and stays as it is, never enlarged.
    if (f >= 1) return {w, h};
    // Thin pictures keep at least one pixel: 10000 x 3 limited to a width of 100 would round to a
    // height of 0.
    return {std::max(1, static_cast<int>(std::lround(w * f))),
            std::max(1, static_cast<int>(std::lround(h * f)))};
}

}  // namespace kb
