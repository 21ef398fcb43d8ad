#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kb {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Decodes the PNG or JPEG `file` once its header passed checkPictureFile, with the decoder of
// the format the header names and no other. When `limitW` × `limitH` pixels (0: no limit) is
// all the picture can use, it comes out scaled down to decodedPictureSize. Null, with the reason
// in `why`, when the check refuses the file, the decoder fails, or the pixels do not match the
// header. Safe on any thread once imageCodecs() has been called on one.
SurfacePtr decodeCheckedPicture(const std::filesystem::path& file, int limitW, int limitH,
                                std::string& why);

}  // namespace kb
