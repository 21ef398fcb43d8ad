#pragma once

// A picture file as grey levels, for tools that compare pictures by their pixels.

#include <filesystem>
#include <optional>
#include <vector>

namespace kb {

// Grey levels 0..255 (0.299 R + 0.587 G + 0.114 B), row by row.
struct GreyPixels {
    int width = 0, height = 0;
    std::vector<float> grey;
    float at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a picture file (JPEG or PNG, through the picture codecs) into grey levels; nullopt
// (logged) when it cannot be decoded or is larger than `maxSide` pixels on either side.
std::optional<GreyPixels> decodeGreyPixels(const std::filesystem::path& file, int maxSide = 4096);

}  // namespace kb
