#pragma once

// The check every picture passes before a decoder sees a byte of its pixels: its format and its
// size are read from the file's header alone, so a picture that would take seconds or gigabytes
// to decode (a small file that claims 30000 × 30000 pixels) is refused for the price of reading
// a few hundred bytes. Only PNG and JPEG are opened; anything else is refused here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Pictures larger than this on a side, or with more pixels than kPictureMaxPixels, are refused.
inline constexpr int kPictureMaxSide = 4096;
inline constexpr long long kPictureMaxPixels = 16'000'000;

enum class PictureFormat { Png, Jpeg };

struct PictureHeader {
    PictureFormat format = PictureFormat::Png;
    int width = 0, height = 0;
};

// Reads up to `n` bytes at `offset` into `out`; returns how many it read (0 at the end).
using PictureBytes = std::function<std::size_t(std::uint64_t offset, std::size_t n, void* out)>;

// The format and size the header of a PNG or JPEG declares, or nothing (with the reason in
// `why`) when the bytes are neither, the header is cut short or damaged, or it declares no
// size. Reads only the header: the PNG signature and its first chunk, or the JPEG segments up to
// the first frame header (at most 64 segments and the first 1 MB, so a file of nothing but
// markers costs little). Never decodes pixels.
std::optional<PictureHeader> readPictureHeader(const PictureBytes& read,
                                               std::string* why = nullptr);
std::optional<PictureHeader> readPictureHeader(std::string_view bytes, std::string* why = nullptr);
std::optional<PictureHeader> readPictureHeaderOfFile(const std::filesystem::path& file,
                                                     std::string* why = nullptr);

// Whether a picture of this size may be decoded: at most kPictureMaxSide on each side and
// kPictureMaxPixels in all. False (with the reason in `why`) otherwise.
bool pictureSizeAllowed(const PictureHeader& header, std::string* why = nullptr);

// The header of `file` when the picture may be decoded: readPictureHeaderOfFile and then
// pictureSizeAllowed. Nothing, with the reason in `why`, when either refuses.
std::optional<PictureHeader> checkPictureFile(const std::filesystem::path& file,
                                              std::string* why = nullptr);

// The pixel size to decode a picture to when `limitW` × `limitH` pixels are all it can use
// (twice the size it is drawn at; 0: no limit on that axis): its own size when it is within the
// limit on both axes, else scaled down, keeping its shape, until one axis meets its limit while
// the other still has at least its limit (so a picture stretched to its drawn size never shows
// fewer pixels than it needs). Never less than 1 × 1.
struct PictureSize {
    int width = 0, height = 0;
};
PictureSize decodedPictureSize(const PictureHeader& header, int limitW, int limitH);

}  // namespace kb
