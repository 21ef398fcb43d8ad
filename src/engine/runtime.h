#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/draw_state.h"
#include "engine/letterbox.h"
#include "engine/resources.h"
#include "engine/sdl_backend.h"
#include "engine/stage.h"
#include "engine/sub_buffer_present.h"

namespace kb {

struct RuntimeConfig {
    bool headless = true;
    std::string assetDir;
    // The canvas in points and the pixels it is drawn on headless.
    double canvasW = 320, canvasH = 568;
    int pixelW = 640, pixelH = 1136;
    bool vsync = true;
    // Windowed: the window's share of the canvas pixels (1.5 × 320 × 568 by default),
    // shrunk to fit the desktop.
    double windowScale = 1.5;
    std::string title = "Kellaby";
    bool recordAudio = false;  // headless always records
    // Every frame is drawn whole, never only where it changed (a benchmark's comparison; also
    // set by KELLABY_DRAW_WHOLE=1).
    bool drawWhole = false;
    // Headless: every presented frame is drawn into the canvas as a window draws it, only
    // where it changed, so a test can compare it with the same frame drawn whole; and the
    // canvas keeps its shape inside the pixels, with bars, as in a window of another shape.
    bool drawHeadlessFrames = false;
    bool letterboxHeadless = false;
};

// How the presented frames were drawn: `rects` counts a frame drawn whole as one, `share` sums
// the drawn part of the canvas's pixels (1 for a whole frame).
struct DamageStats {
    uint64_t frames = 0, wholeFrames = 0, rects = 0;
    double share = 0;
};

// The engine as one object: window or offscreen canvas, renderer, textures, resources, the
// stage with its clock, and audio. Owns everything it creates.
class Runtime {
  public:
    // Nullptr (with a log line) when no window or renderer can be created.
    static std::unique_ptr<Runtime> create(const RuntimeConfig& cfg);
    ~Runtime();

    Stage& stage() { return *stage_; }
    Resources& resources() { return *resources_; }
    Audio& audio() { return *audio_; }
    // The recording sink when sound is recorded (headless), else nullptr.
    RecordingAudio* recordingAudio() { return recording_; }
    bool headless() const { return cfg_.headless; }
    const RuntimeConfig& config() const { return cfg_; }

    // Windowed: handles pending window, mouse, touch and key events; false once the player
    // closed the window. Headless: nothing to do, returns true.
    bool pumpEvents();
    // Moves the clock by `dtMs` and runs what is due.
    void advance(double dtMs);
    // Moves the clock to the absolute time `nowMs` (a virtual clock lands exactly on it).
    void advanceTo(double nowMs);
    // Draws the stage (and presents it when windowed).
    void render();
    // Presents a frame when anything it would draw changed since the last present (an
    // object added, removed, moved, faded, re-tinted or re-texted, a texture filled, a window
    // event, a new window size); returns whether it did. A still screen costs a walk of the
    // display list and nothing else. Headless, the frame is counted but not drawn: a
    // screenshot draws the canvas when asked.
    bool presentIfChanged();
    // Whether the display list differs from the last presented frame.
    bool hasUnpresentedChanges();
    // How many frames presentIfChanged has presented.
    uint64_t presentCount() const { return presentCount_; }
    // Windowed: sleeps until an event arrives or `ms` have passed (infinity: until an event);
    // the event stays queued for the next pumpEvents. Headless: returns at once.
    void waitForEvents(double ms);
    // The PNG bytes of the canvas (headless: drawn first) or of the window as shown; nothing
    // when it cannot be read back or encoded (logged).
    std::optional<std::string> screenshotPng();
    // Writes screenshotPng() to `path`; false unless every byte reached the file (logged).
    bool screenshot(const std::string& path);
    const RenderStats& renderStats() const { return renderer_->stats(); }
    const DamageStats& damageStats() const { return damageStats_; }
    // Headless: the canvas's pixels as they are now (ARGB, row by row), drawn or not.
    std::vector<uint32_t> canvasPixels() const;
    // Windowed: rectangles presented by copying part of the back buffer (none where frames
    // are swapped whole); a benchmark or a window test reads it to see the partial present
    // still in use.
    uint64_t partialCopies() const;
    void toggleFullscreen();
    // Whether the game's window has the keyboard focus (the player is looking at it).
    // Headless: always, as if the game were in front.
    bool hasInputFocus() const;

    // The text box taking typed text, as a canvas rectangle (the system's input method shows
    // its candidates next to it), or nothing when no box has the keyboard focus. Typed text
    // keeps arriving either way: the puzzle takes letters as text, so accents, dead keys and
    // other layouts type what the player meant. Headless it is only remembered.
    void setTextInputArea(std::optional<Rect> area);
    const std::optional<Rect>& textInputArea() const { return textInputArea_; }

    // Tells assistive technology what the player should hear: the focused control's label, the
    // feedback word, an alert's text. In the browser the page's live region shows it; elsewhere
    // the last few are only kept (for tests).
    void announce(const std::string& text);
    const std::vector<std::string>& announcements() const { return announcements_; }

    // Application events: "applicationSuspend", "applicationResume", "applicationExit".
    std::function<void(const std::string&)> onSystemEvent;

    // Converts a window position (in window coordinates) to canvas points, through the same
    // placing the frames are drawn with: the one place that knows about the window's size, so
    // resizing never distorts hit-testing. A position on a bar maps outside the canvas.
    Point windowToCanvas(double wx, double wy) const;
    // Whether a window position is on the canvas rather than on a bar beside it.
    bool onCanvas(double wx, double wy) const;
    // Where the canvas is drawn in an output of `outW` × `outH`: windowed, at its own shape
    // with bars (a window of any shape, full screen, maximised); headless, stretched to the
    // device profile's screen as a phone's screen is.
    CanvasPlace canvasPlace(int outW, int outH) const;

  private:
    Runtime() = default;
    // Draws and presents the frame, whole or (`areas`, canvas points) only where it changed.
    void drawChanged(const std::optional<std::vector<Rect>>& areas, int pixelW, int pixelH);
    // The canvas's place in the window, in window units.
    CanvasPlace canvasInWindow() const;
    // Points the renderer's drawing at the canvas's place in `pw` × `ph` output pixels.
    CanvasPlace useCanvasViewport(int pw, int ph);
    // Swaps whole frames from now on once the partial present was refused.
    void dropFailedPresenter();
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    RuntimeConfig cfg_;
    std::unique_ptr<TextureStore> textures_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<FrameCopy> frameCopy_;
    std::unique_ptr<SoftwareAreas> softwareAreas_;    // headless
    std::unique_ptr<SubBufferPresenter> subPresent_;  // windowed, where the context can
    uint64_t subCopies_ = 0;                          // copies of a presenter that has since failed
    std::unique_ptr<Audio> audio_;
    RecordingAudio* recording_ = nullptr;
    bool mouseDown_ = false;
    bool textRepeats_ = false;  // the last key press that types text was a held key's repeat
    std::vector<std::string> announcements_;
    std::optional<Rect> textInputArea_;
    // The capture of the last presented frame, a scratch one to compare it with, and the
    // output size it was drawn at.
    DrawState presented_, next_;
    int presentedW_ = 0, presentedH_ = 0;
    // A window event (exposed, resized, restored) asks for a fresh frame whatever changed.
    bool windowDirty_ = true;
    uint64_t presentCount_ = 0;
    DamageStats damageStats_;
};

}  // namespace kb
