#include "engine/runtime.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/damage.h"
#include "engine/letterbox.h"
#include "engine/media_libraries.h"
#include "engine/window_manager.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace kb {

struct Runtime::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* canvas = nullptr;  // headless target
    bool videoInit = false;
    // Full screen: the window's place and size before it was made to cover the display.
    bool coversDisplay = false;
    SDL_Rect windowed{};
    ~Sdl() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (canvas) SDL_FreeSurface(canvas);
        if (window) SDL_DestroyWindow(window);
        if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<Runtime> Runtime::create(const RuntimeConfig& cfg) {
    std::unique_ptr<Runtime> rt(new Runtime());
    rt->cfg_ = cfg;
    if (const char* whole = std::getenv("KELLABY_DRAW_WHOLE");
        whole && std::strcmp(whole, "1") == 0)
        rt->cfg_.drawWhole = true;
    rt->sdl_ = std::make_unique<Sdl>();
    Sdl& s = *rt->sdl_;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (cfg.headless) {
        // A software renderer on a plain surface needs no display and no SDL_Init.
        s.canvas =
            SDL_CreateRGBSurfaceWithFormat(0, cfg.pixelW, cfg.pixelH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (s.canvas) s.renderer = SDL_CreateSoftwareRenderer(s.canvas);
        if (!s.renderer) {
            logLine(std::string("runtime: no software renderer: ") + SDL_GetError());
            return nullptr;
        }
    } else {
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, cfg.vsync ? "1" : "0");
        // An OpenGL window from the start: the renderer then uses it as it is instead of
        // destroying and re-creating it, which cost about 100 ms of start-up.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            logLine(std::string("runtime: no video: ") + SDL_GetError());
            return nullptr;
        }
        s.videoInit = true;
        int w = static_cast<int>(cfg.canvasW * cfg.windowScale);
        int h = static_cast<int>(cfg.canvasH * cfg.windowScale);
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 100 && h > usable.h - 40) {
            double k = (usable.h - 40.0) / h;
            w = static_cast<int>(w * k), h = static_cast<int>(h * k);
        }
        s.window = SDL_CreateWindow(
            cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL);
        if (!s.window) {
            logLine(std::string("runtime: no window: ") + SDL_GetError());
            return nullptr;
        }
        Uint32 flags = SDL_RENDERER_ACCELERATED | (cfg.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        s.renderer = SDL_CreateRenderer(s.window, -1, flags);
        if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
        if (!s.renderer) {
            logLine(std::string("runtime: no renderer: ") + SDL_GetError());
            return nullptr;
        }
        SDL_StartTextInput();
    }
    rt->textures_ = std::make_unique<TextureStore>(s.renderer);
    rt->resources_ =
        std::make_unique<Resources>(cfg.assetDir, *rt->textures_, cfg.pixelW / cfg.canvasW);
    rt->stage_ = std::make_unique<Stage>(*rt->resources_, cfg.canvasW, cfg.canvasH);
    rt->renderer_ = std::make_unique<SceneRenderer>(s.renderer, *rt->textures_);
    rt->frameCopy_ = std::make_unique<FrameCopy>(s.renderer, *rt->renderer_);
    if (cfg.headless)
        rt->softwareAreas_ = std::make_unique<SoftwareAreas>(s.renderer, *rt->renderer_);
    if (!cfg.headless) rt->subPresent_ = SubBufferPresenter::create(s.window, s.renderer);
    if (cfg.headless || cfg.recordAudio) {
        Scheduler* sched = &rt->stage_->scheduler();
        auto rec = std::make_unique<RecordingAudio>([sched] { return sched->now(); });
        rt->recording_ = rec.get();
        rt->audio_ = std::move(rec);
    } else {
        rt->audio_ = createMixerAudio(cfg.assetDir);
    }
    return rt;
}

Runtime::~Runtime() {
    // How the frames went to the screen, for whoever reads the log of a windowed run.
    if (!cfg_.headless)
        logLine("renderer: " + std::to_string(presentCount_) + " frames presented, " +
                std::to_string(partialCopies()) + " rectangles copied alone" +
                (subPresent_ ? "" : ", frames swapped whole at the end"));
    // Nodes and their textures go before the renderer that made them.
    stage_.reset();
    frameCopy_.reset();
    softwareAreas_.reset();
    renderer_.reset();
    resources_.reset();
    textures_.reset();
    audio_.reset();
    sdl_.reset();
}

CanvasPlace Runtime::canvasPlace(int outW, int outH) const {
    // A headless device profile is a phone screen the canvas is stretched to, as on the phone.
    if (cfg_.headless && !cfg_.letterboxHeadless)
        return CanvasPlace{0, 0, std::max(1, outW), std::max(1, outH)};
    return letterbox(outW, outH, cfg_.canvasW, cfg_.canvasH);
}

CanvasPlace Runtime::canvasInWindow() const {
    int w = 1, h = 1;
    if (sdl_->window) SDL_GetWindowSize(sdl_->window, &w, &h);
    return canvasPlace(w, h);
}

Point Runtime::windowToCanvas(double wx, double wy) const {
    const CanvasPlace c = canvasInWindow();
    return Point{(wx - c.x) / c.w * cfg_.canvasW, (wy - c.y) / c.h * cfg_.canvasH};
}

bool Runtime::onCanvas(double wx, double wy) const {
    return canvasInWindow().contains(wx, wy);
}

namespace {
std::string keyName(SDL_Keycode k) {
    switch (k) {
        case SDLK_BACKSPACE:
            return "backspace";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "return";
        case SDLK_ESCAPE:
            return "escape";
        case SDLK_F11:
            return "f11";
        case SDLK_SPACE:
            return "space";
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_TAB:
            return "tab";
        default:
            break;
    }
    const char* n = SDL_GetKeyName(k);
    std::string s = n ? n : "";
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a key press also arrives as the text it types. Such a key is reported by its text
// only: after a dead key, with shift or on another layout the text is the letter the player
// meant, and its key name would type a second (or a wrong) letter.
bool typesText(const SDL_Keysym& k) {
    if (!SDL_IsTextInputActive()) return false;
    if (k.mod & (KMOD_CTRL | KMOD_GUI | KMOD_LALT)) return false;
    return k.sym > SDLK_SPACE && k.sym != SDLK_DELETE && (k.sym & SDLK_SCANCODE_MASK) == 0;
}
}  // namespace

// How far one notch of the mouse wheel scrolls a list, in canvas points: most of a row.
constexpr double kWheelNotchPoints = 48;

bool Runtime::pumpEvents() {
    if (cfg_.headless) return true;
    SDL_Event e;
    bool running = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                if (onSystemEvent) onSystemEvent("applicationExit");
                running = false;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                frameCopy_->invalidate();
                windowDirty_ = true;
                break;
            case SDL_WINDOWEVENT:
                windowDirty_ = true;
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && onSystemEvent)
                    onSystemEvent("applicationSuspend");
                if (e.window.event == SDL_WINDOWEVENT_RESTORED && onSystemEvent)
                    onSystemEvent("applicationResume");
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                // A press on a bar beside the canvas touches nothing. It is logged, so whoever
                // drives the window can tell an ignored press from one not yet handled.
                if (!onCanvas(e.button.x, e.button.y)) {
                    logLine("runtime: a press on the bar at " + std::to_string(e.button.x) + ", " +
                            std::to_string(e.button.y) + " touches nothing");
                    break;
                }
                {
                    Point p = windowToCanvas(e.button.x, e.button.y);
                    mouseDown_ = true;
                    stage_->touch(TouchPhase::Began, 0, p.x, p.y);
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
                {
                    Point p = windowToCanvas(e.motion.x, e.motion.y);
                    stage_->touch(TouchPhase::Moved, 0, p.x, p.y);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                if (mouseDown_) {
                    Point p = windowToCanvas(e.button.x, e.button.y);
                    mouseDown_ = false;
                    stage_->touch(TouchPhase::Ended, 0, p.x, p.y);
                }
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID || !onCanvas(e.wheel.mouseX, e.wheel.mouseY))
                    break;
                // A notch away from the player shows what is above: the content moves down.
                const int notches =
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
                const Point p = windowToCanvas(e.wheel.mouseX, e.wheel.mouseY);
                stage_->wheel(p.x, p.y, notches * kWheelNotchPoints);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Fingers arrive normalised over the window.
                int ww = 1, wh = 1;
                SDL_GetWindowSize(sdl_->window, &ww, &wh);
                const double wx = e.tfinger.x * ww, wy = e.tfinger.y * wh;
                int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xffff);
                TouchPhase ph = e.type == SDL_FINGERDOWN     ? TouchPhase::Began
                                : e.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                             : TouchPhase::Ended;
                // A finger put down on a bar touches nothing, and so do its later moves.
                if (ph == TouchPhase::Began && !onCanvas(wx, wy)) break;
                const Point p = windowToCanvas(wx, wy);
                stage_->touch(ph, id, p.x, p.y);
                break;
            }
            case SDL_KEYDOWN: {
                std::string k = keyName(e.key.keysym.sym);
                // Shift-Tab moves the keyboard's focus back: a name of its own.
                if (k == "tab" && (e.key.keysym.mod & KMOD_SHIFT)) k = "shift+tab";
                if (k == "f11") {
                    toggleFullscreen();
                    break;
                }
                const bool repeat = e.key.repeat != 0;
                // Text input carries no repeat mark of its own: it comes right after the key
                // press that typed it, so it takes that press's mark.
                if (typesText(e.key.keysym)) {
                    textRepeats_ = repeat;
                    break;
                }
                stage_->key(KeyEvent{k, "", repeat});
                break;
            }
            case SDL_TEXTINPUT:
                stage_->key(KeyEvent{"", e.text.text, textRepeats_});
                textRepeats_ = false;
                break;
            default:
                break;
        }
    }
    return running;
}

void Runtime::setTextInputArea(std::optional<Rect> area) {
    textInputArea_ = area;
    if (cfg_.headless || !sdl_->window) return;
    if (!area) {
        // Back to plain typing: the input method's window goes, text input stays on.
        SDL_StopTextInput();
        SDL_StartTextInput();
        return;
    }
    const CanvasPlace c = canvasInWindow();
    const double kx = c.w / cfg_.canvasW, ky = c.h / cfg_.canvasH;
    SDL_Rect r{c.x + static_cast<int>(area->x * kx), c.y + static_cast<int>(area->y * ky),
               std::max(1, static_cast<int>(area->w * kx)),
               std::max(1, static_cast<int>(area->h * ky))};
    SDL_SetTextInputRect(&r);
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void Runtime::advance(double dtMs) {
    advanceTo(stage_->scheduler().now() + dtMs);
}

void Runtime::advanceTo(double nowMs) {
    Scheduler& s = stage_->scheduler();
    s.advanceTo(nowMs);
    s.nextFrame();
}

void Runtime::render() {
    SDL_Renderer* r = sdl_->renderer;
    int pw = cfg_.pixelW, ph = cfg_.pixelH;
    if (!cfg_.headless) SDL_GetRendererOutputSize(r, &pw, &ph);
    if (subPresent_) subPresent_->beginFrame(pw, ph);
    dropFailedPresenter();
    // The clear ignores the viewport: it paints the bars too.
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const CanvasPlace c = useCanvasViewport(pw, ph);
    renderer_->draw(stage_->root(), c.w, c.h, cfg_.canvasW, cfg_.canvasH);
    if (cfg_.headless) return;
    if (subPresent_ && subPresent_->present(0, 0, pw, ph)) return;
    // A refused copy leaves the whole frame in the back buffer: a swap shows it.
    dropFailedPresenter();
    SDL_RenderPresent(r);
}

CanvasPlace Runtime::useCanvasViewport(int pw, int ph) {
    const CanvasPlace c = canvasPlace(pw, ph);
    // Set for every frame: a new window size resets the renderer's viewport to the window.
    const SDL_Rect viewport{c.x, c.y, c.w, c.h};
    SDL_RenderSetViewport(sdl_->renderer, &viewport);
    return c;
}

void Runtime::dropFailedPresenter() {
    if (!subPresent_ || !subPresent_->failed()) return;
    subCopies_ += subPresent_->copies();
    subPresent_.reset();
}

uint64_t Runtime::partialCopies() const {
    return subCopies_ + (subPresent_ ? subPresent_->copies() : 0);
}

bool Runtime::presentIfChanged() {
    int pw = cfg_.pixelW, ph = cfg_.pixelH;
    if (!cfg_.headless) SDL_GetRendererOutputSize(sdl_->renderer, &pw, &ph);
    next_.capture(stage_->root(), textures_->generation());
    const bool whole = windowDirty_ || pw != presentedW_ || ph != presentedH_;
    if (!whole && next_ == presented_) return false;
    std::optional<std::vector<Rect>> areas;
    if (!whole) areas = next_.changedAreas(presented_);
    std::swap(presented_, next_);
    presentedW_ = pw, presentedH_ = ph;
    windowDirty_ = false;
    ++presentCount_;
    if (!cfg_.headless || cfg_.drawHeadlessFrames) drawChanged(areas, pw, ph);
    return true;
}

void Runtime::drawChanged(const std::optional<std::vector<Rect>>& areas, int pw, int ph) {
    const CanvasPlace place = canvasPlace(pw, ph);
    // A few changes (popping buttons, twinkling sparks) are drawn again only where they are,
    // each rectangle cleared and drawn clipped; a change over half the canvas (a slide) is
    // drawn whole.
    DamagePlan plan;
    if (!cfg_.drawWhole) plan = planDamage(areas, place.w, place.h, cfg_.canvasW, cfg_.canvasH);
    // Records changed but no pixel did (an object with nothing to draw): the window already
    // shows this frame.
    if (!plan.whole && plan.rects.empty()) return;
    // The first frame at a new window size is drawn whole: the back buffer lost the last one.
    if (subPresent_ && subPresent_->beginFrame(pw, ph)) plan = DamagePlan{};
    dropFailedPresenter();
    ++damageStats_.frames;
    damageStats_.wholeFrames += plan.whole ? 1 : 0;
    damageStats_.rects += plan.whole ? 1 : plan.rects.size();
    damageStats_.share += plan.share;
    if (!plan.whole) {
        // Drawing counts from the canvas's corner, inside its bars.
        const CanvasPlace c = useCanvasViewport(pw, ph);
        const Node& root = stage_->root();
        // Where the back buffer still holds the last frame (a partial present, or the
        // headless canvas), the changes are drawn straight into it and only their rectangles
        // are presented.
        if (cfg_.headless &&
            softwareAreas_->draw(root, c.x, c.y, c.w, c.h, cfg_.canvasW, cfg_.canvasH, plan.rects))
            return;
        if (subPresent_) {
            renderer_->drawAreas(root, c.w, c.h, cfg_.canvasW, cfg_.canvasH, plan.rects);
            SDL_RenderSetClipRect(sdl_->renderer, nullptr);
            std::vector<PixelRect> inWindow = plan.rects;
            for (PixelRect& r : inWindow) r.x += c.x, r.y += c.y;
            if (subPresent_->present(inWindow)) return;
            // The copy was refused: from now on every frame is drawn whole and swapped.
            dropFailedPresenter();
        } else if (frameCopy_->draw(root, c.w, c.h, cfg_.canvasW, cfg_.canvasH, plan.rects)) {
            SDL_RenderPresent(sdl_->renderer);
            return;
        }
    }
    frameCopy_->invalidate();
    render();
}

std::vector<uint32_t> Runtime::canvasPixels() const {
    SDL_Surface* s = sdl_->canvas;
    if (!s) return {};
    std::vector<uint32_t> out(static_cast<size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            static_cast<size_t>(y) * s->pitch);
        std::copy(row, row + s->w, out.begin() + static_cast<long>(y) * s->w);
    }
    return out;
}

bool Runtime::hasUnpresentedChanges() {
    if (windowDirty_) return true;
    next_.capture(stage_->root(), textures_->generation());
    return !(next_ == presented_);
}

void Runtime::waitForEvents(double ms) {
    if (cfg_.headless || ms <= 0) return;
    if (std::isinf(ms)) {
        SDL_WaitEvent(nullptr);
        return;
    }
    // Whole milliseconds, rounded up: waking just before a timer is due would cost a step
    // that finds nothing to do.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min(std::ceil(ms), 1e9)));
}

namespace {

// Encodes a surface as PNG into memory, so the caller writes the file and sees every error.
std::optional<std::string> encodePng(SDL_Surface* surface) {
    // Room for the pixels stored uncompressed, with generous space for the format's framing.
    const std::size_t room = static_cast<std::size_t>(surface->h) *
                                 (static_cast<std::size_t>(surface->w) * 4 + 1) * 101 / 100 +
                             65536;
    const ImageCodecs* codecs = imageCodecs();
    if (!codecs) return std::nullopt;
    std::string bytes(room, '\0');
    SDL_RWops* out = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!out) return std::nullopt;
    const bool saved = codecs->savePngRw(surface, out, 0) == 0;
    const Sint64 size = SDL_RWtell(out);
    SDL_RWclose(out);
    if (!saved || size <= 0) {
        logLine(std::string("screenshot: cannot encode the picture: ") + SDL_GetError());
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

}  // namespace

std::optional<std::string> Runtime::screenshotPng() {
    if (cfg_.headless) {
        render();
        return encodePng(sdl_->canvas);
    }
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(sdl_->renderer, &pw, &ph);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return std::nullopt;
    std::optional<std::string> png;
    // The whole window as shown, bars included (the reading counts from the viewport).
    SDL_RenderSetViewport(sdl_->renderer, nullptr);
    if (SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                             s->pitch) == 0)
        png = encodePng(s);
    SDL_FreeSurface(s);
    return png;
}

bool Runtime::screenshot(const std::string& path) {
    const auto png = screenshotPng();
    return png && writeWholeFile(path, *png);
}

void Runtime::announce(const std::string& text) {
    if (text.empty()) return;
    announcements_.push_back(text);
    if (announcements_.size() > 32) announcements_.erase(announcements_.begin());
#ifdef __EMSCRIPTEN__
    EM_ASM(
        {
            if (Module["kellabyAnnounce"]) Module["kellabyAnnounce"](UTF8ToString($0));
        },
        text.c_str());
#endif
}

bool Runtime::hasInputFocus() const {
    if (cfg_.headless || !sdl_ || !sdl_->window) return true;
    return (SDL_GetWindowFlags(sdl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Runtime::toggleFullscreen() {
    SDL_Window* w = sdl_->window;
    if (!w) return;
#ifdef __EMSCRIPTEN__
    // In the browser the page puts its own frame in full screen, so the letterbox stays.
    EM_ASM({
        if (Module["kellabyToggleFullscreen"]) Module["kellabyToggleFullscreen"]();
    });
#else
    // With a window manager, full screen is the system's own state: the manager places the
    // window over the display and gives it back its place after. Moving a window while its
    // frame is being taken off lands it off place (the old frame's size is taken off again).
    if (windowManagerRuns(w)) {
        const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            logLine(std::string("runtime: no full screen: ") + SDL_GetError());
        return;
    }
    // Without one, full screen is a borderless window over the whole display: the system's
    // state would not take effect, and the window kept its size while SDL reported the
    // display's, so the picture and the clicks no longer matched the window.
    if (!sdl_->coversDisplay) {
        SDL_Rect display;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &display) != 0) {
            logLine(std::string("runtime: no display bounds for full screen: ") + SDL_GetError());
            return;
        }
        SDL_Rect& was = sdl_->windowed;
        SDL_GetWindowPosition(w, &was.x, &was.y);
        SDL_GetWindowSize(w, &was.w, &was.h);
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowPosition(w, display.x, display.y);
        SDL_SetWindowSize(w, display.w, display.h);
        sdl_->coversDisplay = true;
    } else {
        const SDL_Rect& was = sdl_->windowed;
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, was.w, was.h);
        SDL_SetWindowPosition(w, was.x, was.y);
        sdl_->coversDisplay = false;
    }
#endif
}

}  // namespace kb
