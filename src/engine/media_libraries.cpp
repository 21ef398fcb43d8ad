/*
 * Fills two tables of function pointers, for picture codecs and for fonts, and starts the
 * libraries behind them. The pointers come from direct links or from a shared library by name,
 * depending on KELLABY_LINK_MEDIA. Each accessor keeps the first outcome in a static, so a failure
 * is remembered too and not tried again.
 */
#include "engine/media_libraries.h"

#include <string>

#include <SDL_image.h>

#include "platform/log.h"
#include "platform/shared_library.h"

namespace kb {
namespace {

const ImageCodecs* openImageCodecs() {
    // Static because callers keep using the returned address after this function ends.
    static ImageCodecs codecs;
#ifdef KELLABY_LINK_MEDIA
    int (*init)(int) = IMG_Init;
    codecs.loadPngRw = IMG_LoadPNG_RW, codecs.loadJpgRw = IMG_LoadJPG_RW;
    codecs.savePngRw = IMG_SavePNG_RW;
#else
    int (*init)(int) = nullptr;
    SharedLibrary lib("libSDL2_image-2.0.so.0");
    lib.bind(init, "IMG_Init");
    lib.bind(codecs.loadPngRw, "IMG_LoadPNG_RW");
    lib.bind(codecs.loadJpgRw, "IMG_LoadJPG_RW");
    lib.bind(codecs.savePngRw, "IMG_SavePNG_RW");
    // Tested after all the binds, so one missing function rejects the whole table and callers need
    // not check single pointers.
    if (!lib.complete()) {
        logLine("images: no picture codecs: " + lib.error());
        return nullptr;
    }
#endif
    // Set up both decoders here, once: pictures are then decoded on other threads too, and the
    // library's own set-up is not meant to run on two of them at once.
    const int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
    // IMG_Init returns the decoders that are running. A missing one is only logged and the table
    // is still returned, so if just PNG started, PNG pictures can still be read.
    if ((init(wanted) & wanted) != wanted)
        logLine(std::string("images: the PNG or JPEG decoder did not start: ") + SDL_GetError());
    return &codecs;
}

const FontEngine* openFontEngine() {
    static FontEngine fonts;
    int (*wasInit)() = nullptr;
    int (*init)() = nullptr;
#ifdef KELLABY_LINK_MEDIA
    wasInit = TTF_WasInit, init = TTF_Init;
    fonts.openFont = TTF_OpenFont, fonts.closeFont = TTF_CloseFont;
    fonts.renderBlended = TTF_RenderUTF8_Blended;
    fonts.renderBlendedWrapped = TTF_RenderUTF8_Blended_Wrapped;
    fonts.setOutline = TTF_SetFontOutline, fonts.fontHeight = TTF_FontHeight;
    fonts.setWrappedAlign = TTF_SetFontWrappedAlign, fonts.sizeUtf8 = TTF_SizeUTF8;
    fonts.glyphIsProvided32 = TTF_GlyphIsProvided32;
#else
    SharedLibrary lib("libSDL2_ttf-2.0.so.0");
    lib.bind(wasInit, "TTF_WasInit");
    lib.bind(init, "TTF_Init");
    lib.bind(fonts.openFont, "TTF_OpenFont");
    lib.bind(fonts.closeFont, "TTF_CloseFont");
    lib.bind(fonts.renderBlended, "TTF_RenderUTF8_Blended");
    lib.bind(fonts.renderBlendedWrapped, "TTF_RenderUTF8_Blended_Wrapped");
    lib.bind(fonts.setOutline, "TTF_SetFontOutline");
    lib.bind(fonts.fontHeight, "TTF_FontHeight");
    lib.bind(fonts.setWrappedAlign, "TTF_SetFontWrappedAlign");
    lib.bind(fonts.sizeUtf8, "TTF_SizeUTF8");
    lib.bind(fonts.glyphIsProvided32, "TTF_GlyphIsProvided32");
    if (!lib.complete()) {
        logLine("fonts: no font engine: " + lib.error());
        return nullptr;
    }
#endif
    // TTF_Init counts its calls, so it is skipped when the library is already running; it returns
    // 0 on success.
    if (!wasInit() && init() != 0) {
        logLine(std::string("fonts: TTF_Init failed: ") + SDL_GetError());
        return nullptr;
    }
    return &fonts;
}

}  // namespace

const ImageCodecs* imageCodecs() {
    // The language runs this initialiser once even if several threads arrive together; the others
    // wait for it, so none sees a half-filled table.
    static const ImageCodecs* codecs = openImageCodecs();
    return codecs;
}

const FontEngine* fontEngine() {
    static const FontEngine* fonts = openFontEngine();
    return fonts;
}

}  // namespace kb
