/*
 * Decodes a picture, converts it to one fixed pixel layout and weighs each pixel's channels into a
 * float grey level; each failure is logged and gives nullopt.
 */
#include "engine/grey_pixels.h"

#include <SDL.h>

#include "engine/picture_decode.h"
#include "platform/log.h"

namespace kb {

std::optional<GreyPixels> decodeGreyPixels(const std::filesystem::path& file, int maxSide) {
    // Checked by its header first, like every picture the game opens.
    std::string why;
    SurfacePtr loaded = decodeCheckedPicture(file, 0, 0, why);
    if (!loaded) {
        logLine("pictures: cannot read \"" + file.string() + "\": " + why);
        return std::nullopt;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0);
    loaded.reset();
    if (!rgba) {
        logLine("pictures: cannot convert \"" + file.string() + "\": " + SDL_GetError());
        return std::nullopt;
    }
    // Both outcomes of the size check leave through the single SDL_FreeSurface below, since `rgba`
    // is a raw pointer that nothing else releases.
    std::optional<GreyPixels> out;
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->w > maxSide || rgba->h > maxSide) {
        logLine("pictures: \"" + file.string() + "\" is " + std::to_string(rgba->w) + " x " +
                std::to_string(rgba->h) + ", outside 1.." + std::to_string(maxSide));
    } else {
        out.emplace();
        out->width = rgba->w;
        out->height = rgba->h;
        out->grey.resize(static_cast<std::size_t>(rgba->w) * rgba->h);
        SDL_LockSurface(rgba);
        // Rows are found by pitch, which may be larger than 4 * w, while the output is packed
        // without padding.
        for (int y = 0; y < rgba->h; ++y) {
            // RGBA32 is R, G, B, A in memory order on every machine.
            const auto* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                const Uint8* p = row + 4 * x;
                // Alpha is not read, so a transparent pixel counts with its stored colour. The
                // weights add up to 1: an R, G, B of 200 each stays 200.
                out->grey[static_cast<std::size_t>(y) * rgba->w + x] =
                    0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
            }
        }
        SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    return out;
}

}  // namespace kb
