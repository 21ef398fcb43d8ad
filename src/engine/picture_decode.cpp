/*
 * Turns a picture file into an SDL surface in stages, each of which can end in null with a reason:
 * header check, codec lookup, decode, comparison with the header, then scaling if the limits call
 * for it. The surfaces are owned by SurfacePtr, so the early returns free them.
 */
#include "engine/picture_decode.h"

#include "engine/media_libraries.h"
#include "engine/picture_check.h"

namespace kb {

SurfacePtr decodeCheckedPicture(const std::filesystem::path& file, int limitW, int limitH,
                                std::string& why) {
    const auto header = checkPictureFile(file, &why);
    if (!header) return nullptr;
    const ImageCodecs* codecs = imageCodecs();
    if (!codecs) {
        why = "no picture codecs";
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
    if (!rw) {
        why = std::string("the picture cannot be opened: ") + SDL_GetError();
        return nullptr;
    }
    SurfacePtr decoded(header->format == PictureFormat::Png ? codecs->loadPngRw(rw)
                                                            : codecs->loadJpgRw(rw));
    // Closed before the result is looked at, so a failed decode does not leak the stream.
    SDL_RWclose(rw);
    if (!decoded) {
        why = std::string("the picture does not decode: ") + SDL_GetError();
        return nullptr;
    }
    // The header was checked, so the pixels must be what it promised.
    if (decoded->w != header->width || decoded->h != header->height) {
        why = "the picture's pixels do not match its header";
        return nullptr;
    }
    const PictureSize size = decodedPictureSize(*header, limitW, limitH);
    if (size.width == decoded->w && size.height == decoded->h) return decoded;
    // SDL's linear stretch needs both surfaces in the same 32-bit format. The decoded surface is
    // dropped before the target is allocated, so at most two exist at once.
    SurfacePtr source(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    decoded.reset();
    SurfacePtr scaled(
        SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!source || !scaled || SDL_SoftStretchLinear(source.get(), nullptr, scaled.get(), nullptr)) {
        why = std::string("the picture cannot be scaled down: ") + SDL_GetError();
        return nullptr;
    }
    return scaled;
}

}  // namespace kb
