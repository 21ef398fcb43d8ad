#pragma once

// Pictures whose header promises more than a game should ever decode, made in memory at test
// time: a real, complete PNG of any size whose pixels are all black, a few hundred kilobytes
// even at 30000 × 30000 (the deflate stream is one run of zeros), and a JPEG header that
// declares any size. A decoder that trusts the header allocates and works through every one of
// those pixels.

#include <array>
#include <cstdint>
#include <string>

namespace kb::testing {

namespace bombs_detail {

inline std::uint32_t crc32(const std::string& bytes, std::size_t from) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

inline void be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

inline void chunk(std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t from = out.size();
    out += type;
    out += data;
    be32(out, crc32(out, from));
}

// Writes bits the way deflate packs them: fields from their low bit, Huffman codes from their
// high bit.
struct BitWriter {
    std::string bytes;
    unsigned acc = 0;
    int used = 0;
    void bits(unsigned value, int n) {
        for (int i = 0; i < n; ++i) {
            acc |= ((value >> i) & 1u) << used;
            if (++used == 8) bytes.push_back(static_cast<char>(acc)), acc = 0, used = 0;
        }
    }
    void code(unsigned value, int n) {
        for (int i = n - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
    }
    void flush() {
        if (used) bytes.push_back(static_cast<char>(acc)), acc = 0, used = 0;
    }
};

// A zlib stream of `n` zero bytes: one literal zero, then copies of 258 bytes at distance 1.
inline std::string zlibZeros(std::uint64_t n) {
    BitWriter w;
    w.bytes = std::string("\x78\x01", 2);
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed Huffman codes
    std::uint64_t left = n;
    if (left > 0) w.code(0x30, 8), --left;  // literal 0
    while (left >= 258) {
        w.code(0xc5, 8);  // length 258 (code 285)
        w.code(0, 5);     // distance 1
        left -= 258;
    }
    for (; left > 0; --left) w.code(0x30, 8);
    w.code(0, 7);  // end of block
    w.flush();
    // Adler-32 of zeros: a stays 1, b grows by 1 a byte.
    be32(w.bytes, static_cast<std::uint32_t>(((n % 65521) << 16) | 1));
    return w.bytes;
}

}  // namespace bombs_detail

// A complete black PNG (1-bit grey) of `width` × `height` pixels.
inline std::string blackPng(std::uint32_t width, std::uint32_t height) {
    using namespace bombs_detail;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr +=
        std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, filter 0, no interlace
    chunk(png, "IHDR", ihdr);
    const std::uint64_t row = 1 + (static_cast<std::uint64_t>(width) + 7) / 8;
    chunk(png, "IDAT", zlibZeros(row * height));
    chunk(png, "IEND", "");
    return png;
}

// The start of a baseline JPEG that declares `width` × `height` pixels (and holds none).
inline std::string jpegHeader(unsigned width, unsigned height, unsigned frameMarker = 0xc0) {
    std::string j("\xff\xd8", 2);
    // An APP0 segment first, as real files have.
    j += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    j += static_cast<char>(0xff);
    j += static_cast<char>(frameMarker);
    j += std::string("\x00\x11\x08", 3);
    j += static_cast<char>(height >> 8), j += static_cast<char>(height & 0xff);
    j += static_cast<char>(width >> 8), j += static_cast<char>(width & 0xff);
    j += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return j;
}

}  // namespace kb::testing
