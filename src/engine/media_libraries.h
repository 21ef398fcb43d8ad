#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

namespace kb {

// SDL_image and SDL_ttf bring a dozen shared objects with them (the picture codecs, FreeType,
// HarfBuzz, GLib). They are opened at their first use instead of with the program: every one
// of them sits in the symbol scope the dynamic loader searches while the GL driver loads, and
// the first frame (the launch image, read by SDL itself) needs none of them. A build that
// links them (the browser build has no shared objects) takes the functions directly.

// Only the PNG and JPEG decoders are bound: every picture is checked by its header first
// (engine/picture_check.h) and then opened by the one decoder of its format, so no other format
// the library knows is ever parsed.
struct ImageCodecs {
    SDL_Surface* (*loadPngRw)(SDL_RWops* src) = nullptr;
    SDL_Surface* (*loadJpgRw)(SDL_RWops* src) = nullptr;
    int (*savePngRw)(SDL_Surface* surface, SDL_RWops* dst, int freeDst) = nullptr;
};

struct FontEngine {
    TTF_Font* (*openFont)(const char* file, int pointSize) = nullptr;
    void (*closeFont)(TTF_Font* font) = nullptr;
    SDL_Surface* (*renderBlended)(TTF_Font* font, const char* text, SDL_Color fg) = nullptr;
    SDL_Surface* (*renderBlendedWrapped)(TTF_Font* font, const char* text, SDL_Color fg,
                                         Uint32 wrapLength) = nullptr;
    void (*setOutline)(TTF_Font* font, int outline) = nullptr;
    int (*fontHeight)(const TTF_Font* font) = nullptr;
    void (*setWrappedAlign)(TTF_Font* font, int align) = nullptr;
    int (*sizeUtf8)(TTF_Font* font, const char* text, int* w, int* h) = nullptr;
    int (*glyphIsProvided32)(TTF_Font* font, Uint32 ch) = nullptr;
};

// The libraries, opened on the first call; null when one cannot be opened or lacks a function
// (logged once), and callers then go without pictures or texts instead of failing. The
// libraries are process-wide by nature and stay loaded to the end of the process, like the
// faces and surfaces that point into them. Errors are read with SDL_GetError().
const ImageCodecs* imageCodecs();
const FontEngine* fontEngine();

}  // namespace kb
