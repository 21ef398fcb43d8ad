#include "frame/app_main.h"

#include <malloc.h>

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "core/frame_step.h"
#include "core/game.h"
#include "frame/bench_scene.h"
#include "frame/browser_loop.h"
#include "frame/command_line.h"
#include "frame/script_runner.h"
#include "frame/startup.h"
#include "platform/log.h"
#include "toolkit/alert_panel.h"
#include "tools/content_tools.h"
#include "tools/tool_runner.h"

namespace kb {

namespace {

std::filesystem::path xdgDir(const char* var, const char* fallback) {
    if (const char* v = std::getenv(var); v && *v) return std::filesystem::path(v) / "kellaby";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / fallback / "kellaby";
}

std::string desktopLocale() {
    std::string code = "en";
    if (SDL_Locale* l = SDL_GetPreferredLocales()) {
        if (l[0].language) code = l[0].language;
        SDL_free(l);
    }
    return code;
}

// The real social network of a windowed game, on the game's HTTP client and build settings.
std::shared_ptr<SocialNetwork> createSocialNetwork(Game& game) {
    GraphSettings s;
    s.graphBase = game.settings.get("socialGraphBase");
    s.dialogBase = game.settings.get("socialDialogBase");
    s.appId = game.settings.get("fbAppId");
    s.clientToken = game.settings.get("fbClientToken");
    s.sessionFile = game.paths.documents / "fb-session";
    s.files = game.services.files;
#ifdef __EMSCRIPTEN__
    // The page offers no social log-in: with no host every request is refused at once, so a
    // log-in reports that there is no connection, as it always has in the browser.
    s.graphBase.clear();
    s.dialogBase.clear();
#endif
    Scheduler* clock = &game.rt.stage().scheduler();
    s.nowMs = [clock] { return clock->now(); };
    return createGraphSocialNetwork(game.services.http, *game.services.urls, std::move(s));
}

// The HTTP client's limits and extra trusted certificate: the build settings
// "httpConnectTimeoutMs", "httpTotalTimeoutMs" and "extraCaFile" (a build for tests points the
// game at self-signed loopback hosts with short limits); a limit that is not a whole number of
// milliseconds from 1 to 600000 keeps the default.
HttpClientConfig httpClientConfig(const BuildSettings& settings) {
    HttpClientConfig config;
    auto millis = [&](const char* key, long fallback) {
        const std::string text = settings.get(key);
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        return !text.empty() && end && *end == 0 && v > 0 && v <= 600000 ? v : fallback;
    };
    config.connectTimeoutMs = millis("httpConnectTimeoutMs", config.connectTimeoutMs);
    config.totalTimeoutMs = millis("httpTotalTimeoutMs", config.totalTimeoutMs);
    config.extraCaFile = settings.get("extraCaFile");
    return config;
}

// A file for --events-out and friends: complete lines, flushed at once. A line that does not
// reach the file (a full disk, a size limit) is remembered, so the run cannot end as a success.
struct MirrorFile {
    std::string path;
    std::ofstream out;
    bool failed = false;

    void line(const std::string& text) {
        if (failed) return;
        out << text << '\n' << std::flush;
        if (!out) {
            failed = true;
            std::cerr << "cannot write " << path << "\n";
        }
    }
};

std::shared_ptr<MirrorFile> openMirror(const std::optional<std::string>& path,
                                       std::vector<std::shared_ptr<MirrorFile>>& all) {
    if (!path) return nullptr;
    auto f = std::make_shared<MirrorFile>();
    f->path = *path;
    f->out.open(*path, std::ios::trunc);
    all.push_back(f);
    if (!f->out) {
        f->failed = true;
        std::cerr << "cannot write " << *path << "\n";
        return nullptr;
    }
    return f;
}

// The script file, or nothing (with a message) when it cannot be read as one.
std::unique_ptr<std::ifstream> openScript(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::cerr << "cannot read script " << path << ": it is a directory\n";
        return nullptr;
    }
    auto in = std::make_unique<std::ifstream>(path);
    if (!*in) {
        std::cerr << "cannot read script " << path << "\n";
        return nullptr;
    }
    return in;
}

std::string effectName(const std::string& path) {
    std::string n = path;
    if (auto slash = n.rfind('/'); slash != std::string::npos) n = n.substr(slash + 1);
    if (auto dot = n.rfind('.'); dot != std::string::npos) n = n.substr(0, dot);
    return n;
}

std::string msText(double ms) {
    return std::to_string(static_cast<long long>(std::llround(ms)));
}

int runBenchFrames(Game& game, int frames, int warmup) {
    buildBenchScene(game);
    using clock = std::chrono::steady_clock;
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    auto last = clock::now();
    DamageStats atStart;
    for (int i = 0; i < warmup + frames; ++i) {
        if (i == warmup) atStart = game.rt.damageStats();
        if (!step(game, 1000.0 / 60.0)) break;
        auto now = clock::now();
        double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        if (i >= warmup) times.push_back(ms);
    }
    // How the measured frames were drawn: rectangles and the share of the canvas per frame.
    const DamageStats& end = game.rt.damageStats();
    const double drawnFrames =
        std::max<double>(1, static_cast<double>(end.frames - atStart.frames));
    const double meanRects = static_cast<double>(end.rects - atStart.rects) / drawnFrames;
    const double meanShare = (end.share - atStart.share) / drawnFrames;
    const double wholeShare =
        static_cast<double>(end.wholeFrames - atStart.wholeFrames) / drawnFrames;
    if (times.empty()) return 1;
    double total = 0;
    for (double t : times) total += t;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto rank = [&](double q) {
        size_t k = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
        return sorted[std::min(sorted.size() - 1, k == 0 ? 0 : k - 1)];
    };
    std::printf(
        "RESULT impl=kellaby frames=%zu total_s=%.3f fps=%.1f avg_ms=%.3f p50_ms=%.3f p99_ms=%.3f "
        "max_ms=%.3f renderer=sdl-geometry batches=%d rects_per_frame=%.2f drawn_share=%.3f "
        "whole_frames=%.3f\n",
        times.size(), total / 1000, times.size() / (total / 1000),
        total / static_cast<double>(times.size()), rank(0.5), rank(0.99), sorted.back(),
        game.rt.renderStats().batches, meanRects, meanShare, wholeShare);
    std::fflush(stdout);
    return 0;
}

// The desktop's driver around the frame step: a step a frame while anything moves (at most
// 60 a second), and while the screen is still, a sleep until the next input or due timer.
int runWindowed(Game& game, uint64_t* steps = nullptr) {
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const double frameMs = 1000.0 / 60.0;
    auto last = clock::now();
    double slept = 0;  // how much of the time since the last step the loop chose to sleep
    for (;;) {
        auto now = clock::now();
        double dt = ms(now - last);
        last = now;
        // A stalled frame (a dragged window, a modal alert) must not fast-forward the game;
        // the time slept waiting for the next timer is the game's own.
        if (!step(game, std::min(dt, slept + 100.0))) break;
        if (steps) ++*steps;
        double wait = std::max(idleMs(game), frameMs - ms(clock::now() - now));
        auto before = clock::now();
        game.rt.waitForEvents(wait);
        slept = std::clamp(ms(clock::now() - before), 0.0, std::max(wait, 0.0));
    }
    return 0;
}

// The windowed game left still on the main menu or the first question screen, until the
// window is closed (a SIGTERM closes it too); the CPU it costs is measured from outside.
int runBenchStill(Game& game, const std::string& screen) {
    if (screen == "question") openBenchQuestion(game);
    auto start = std::chrono::steady_clock::now();
    uint64_t steps = 0;
    int status = runWindowed(game, &steps);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("RESULT impl=kellaby still=%s seconds=%.1f steps=%llu frames=%llu\n",
                screen.c_str(), s, static_cast<unsigned long long>(steps),
                static_cast<unsigned long long>(game.rt.presentCount()));
    std::fflush(stdout);
    return status;
}

// A content tool runs without the game's start-up: no store, settings file, reminders, remote
// documents or social session. Its report goes to DEBUG.txt in the --data-dir directory, or to
// standard output without one, and it writes nothing else (not even the player's folders).
int runToolAlone(Game& game, const CommandLine& cl, BuildSettings settings,
                 const std::string& assetDir) {
    game.paths.assets = assetDir;
    if (cl.dataDir) {
        game.paths.documents = *cl.dataDir;
        std::error_code ec;
        std::filesystem::create_directories(game.paths.documents, ec);
    }
    game.settings = std::move(settings);
    game.clockEpochStart = cl.clock ? *cl.clock : static_cast<long long>(std::time(nullptr));
    std::string error;
    if (!startTools(game, &error)) {
        std::cerr << "the content tools cannot run: " << error << "\n";
        return 1;
    }
    // Each run starts a fresh report, as the tools of a started game do.
    if (!game.paths.documents.empty()) loadContentTools(game);
    return runContentTool(game, cl.tool);
}

// The windowed game playing a script at a player's pace: each `wait` is frames of 1/60 s,
// each of them handled, drawn and presented in the window. Prints how long
// the steps took (present included), the figure a player feels as dropped frames.
int runBenchScript(Game& game, std::istream& script) {
    std::vector<double> times;
    times.reserve(1 << 14);
    game.stepTimesMs = &times;
    const int status = runScript(game, script);
    game.stepTimesMs = nullptr;
    if (times.empty()) return status == 0 ? 1 : status;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto rank = [&](double q) {
        size_t k = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
        return sorted[std::min(sorted.size() - 1, k == 0 ? 0 : k - 1)];
    };
    const auto over = std::count_if(sorted.begin(), sorted.end(), [](double t) { return t > 16; });
    std::printf(
        "RESULT impl=kellaby script=1 steps=%zu p50_ms=%.3f p99_ms=%.3f max_ms=%.3f "
        "over_16ms=%ld\n",
        sorted.size(), rank(0.5), rank(0.99), sorted.back(), static_cast<long>(over));
    std::fflush(stdout);
    return status;
}

}  // namespace

int runApp(int argc, char** argv, bool releaseBuild) {
    // Pictures are large blocks that come and go with the screens: keep every block of a
    // quarter megabyte or more in a mapping of its own, so releasing a picture hands its
    // memory back at once instead of leaving a hole in the heap (the allocator would otherwise
    // raise this limit after the first such release).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // The window's driver takes a block for each rectangle it copies to the screen and frees
    // it again. At the top of the heap the allocator would give that memory back to the
    // kernel after every frame and fault it in again in the next (hundreds of page faults a
    // frame, each giving back a flush on every core); up to 16 MB of freed heap stays instead.
    // (The browser's heap only grows.)
#ifndef __EMSCRIPTEN__
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TOP_PAD, 1024 * 1024);
#endif
    const auto t0 = std::chrono::steady_clock::now();  // for the benchmark's start-up trace
    std::string error;
    auto cl = parseCommandLine(argc, argv, error);
    if (!cl) {
        std::cerr << error << "\n";
        return 2;
    }
    if (cl->help) {
        std::cout << usage(releaseBuild);
        return 0;
    }
    if (releaseBuild && !cl->tool.empty()) {
        std::cerr << "the content tools exist only in kellaby-dev\n";
        return 2;
    }
    // Benchmark runs print when each start-up step ends; the start-up benchmark ends with the
    // first frame on screen (the launch image), leaving at once, without the window's teardown,
    // as a phone app is simply frozen in the background.
    StartupTrace trace;
    if (cl->bench) {
        const bool exitAtFirstFrame = cl->benchStartup;
        trace = [t0, exitAtFirstFrame](const char* step) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            std::fprintf(stderr, "STARTUP step=%s ms=%.1f\n", step, ms);
            if (exitAtFirstFrame && std::string(step) == "launch-image") {
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(0);
            }
        };
    }
#ifdef __EMSCRIPTEN__
    // The page keeps the page-clock time of each start-up step (Module.kellabyStartup), which
    // the first-frame benchmark prints beside its figures.
    if (!trace)
        trace = [](const char* step) {
            EM_ASM(
                {
                    (Module["kellabyStartup"] = Module["kellabyStartup"] || []).push([
                        UTF8ToString($0), performance.now()
                    ]);
                },
                step);
        };
    trace("main");
#endif
    auto device = devicePreset(cl->device);
    if (!device) {
        std::cerr << "unknown device '" << cl->device
                  << "' (iphone5, iphone4, ipad, android, mac)\n";
        return 2;
    }
    if (cl->osVersion) device->platformVersion = cl->osVersion;
    // The release build prints nothing; only analytics events leave a trace.
    if (releaseBuild) setLogSink([](std::string_view) {});

    bool headless = cl->headless || !cl->tool.empty();
    RuntimeConfig rc;
    rc.headless = headless;
    const char* envAssets = std::getenv("KELLABY_ASSETS");
    rc.assetDir = cl->assets                ? *cl->assets
                  : envAssets && *envAssets ? envAssets
                                            : KELLABY_ASSETS_DIR;
    // The frame-rate benchmark runs unpaced; a still screen is measured as a player runs it.
    rc.vsync = !cl->bench || !cl->benchStill.empty();
    // Settings come before the window: a build with broken settings must not start at all.
    std::string settingsError;
    auto settings = loadBuildSettings(rc.assetDir, cl->settings, settingsError);
    if (!settings) {
        std::cerr << "build settings refused: " << settingsError << "\n";
        return 2;
    }
    if (!headless && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "cannot open a window: " << SDL_GetError()
                  << "\n(use --headless without a display)\n";
        return 1;
    }
    if (trace && !headless) trace("sdl-init");
    auto rt = Runtime::create(rc);
    if (trace && !headless) trace("window");
    if (!rt) {
        std::cerr << "cannot start the engine\n";
        return 1;
    }
    device->locale = cl->locale ? *cl->locale : headless ? "en" : desktopLocale();
#ifdef __EMSCRIPTEN__
    device->prefersReducedMotion =
        EM_ASM_INT({
            return window.matchMedia &&
                           window.matchMedia("(prefers-reduced-motion: reduce)").matches
                       ? 1
                       : 0;
        }) != 0;
#endif

    auto game = createGame(*rt);
    game->options.startUpTables().releaseBuild = releaseBuild;
    game->deviceInfo = *device;
    if (!cl->tool.empty()) return runToolAlone(*game, *cl, std::move(*settings), rc.assetDir);
    game->launchArgs = cl->launchArgs;
    game->paths.assets = rc.assetDir;
    game->paths.documents =
        cl->dataDir ? std::filesystem::path(*cl->dataDir) : xdgDir("XDG_DATA_HOME", ".local/share");
    game->paths.temporary = cl->dataDir ? std::filesystem::path(*cl->dataDir) / "tmp"
                                        : xdgDir("XDG_CACHE_HOME", ".cache");
#ifdef __EMSCRIPTEN__
    // The page keeps this folder in the browser's storage (web/pre.js); the temporary one
    // stays in memory.
    if (!cl->dataDir) {
        game->paths.documents = "/documents";
        game->paths.temporary = "/tmp/kellaby";
    }
#endif
    std::error_code ec;
    std::filesystem::create_directories(game->paths.documents, ec);
    std::filesystem::create_directories(game->paths.temporary, ec);
    game->settings = std::move(*settings);
    game->clockEpochStart = cl->clock ? *cl->clock : static_cast<long long>(std::time(nullptr));

    Game* g = game.get();
    // In the window the game draws its alerts itself, so frames go on while one is open.
    game->services.alerts =
        headless ? createHeadlessAlerts()
                 : createWindowedAlerts([g](const AlertRequest* a) { return presentAlert(*g, a); });
    game->services.urls = headless ? createRecordingUrlOpener() : createDesktopUrlOpener();
#ifdef __EMSCRIPTEN__
    // The page's requests go through the browser's fetch; the browser checks the certificates
    // itself (an "extraCaFile" means nothing there).
    game->services.http = createBrowserHttpClient(httpClientConfig(game->settings));
    // Most assets reach the page after the start (web/pre.js).
    game->services.lateAssets = createBrowserLateAssets();
#else
    game->services.http = createCurlHttpClient(httpClientConfig(game->settings));
#endif
    std::shared_ptr<ScriptedSocialNetwork> scriptedSocial;
    if (headless) {
        scriptedSocial = std::make_shared<ScriptedSocialNetwork>();
        game->services.social = scriptedSocial;
    } else {
        game->services.social = createSocialNetwork(*game);
    }
    std::shared_ptr<ScriptedComposers> scriptedComposers;
    if (headless) {
        scriptedComposers = std::make_shared<ScriptedComposers>();
        game->services.composers = scriptedComposers;
    } else {
        game->services.composers = createDesktopComposers(*game->services.urls);
    }
    // The desktop has no ad network; headless scripts decide what the video service reports.
    if (headless)
        game->services.videoAds = std::make_shared<ScriptedVideoAds>();
    else
        game->services.videoAds = createDesktopVideoAds();
    game->services.analytics = createFileAnalytics(
        releaseBuild ? (game->paths.documents / "events.log").string() : std::string());

    Scheduler& sched = rt->stage().scheduler();
    std::vector<std::shared_ptr<MirrorFile>> mirrors;
    if (auto f = openMirror(cl->eventsOut, mirrors))
        game->services.analytics->onEvent = [f, &sched](const std::string& name) {
            f->line(msText(sched.now()) + '\t' + name);
        };
    auto requests = openMirror(cl->requestsOut, mirrors);
    if (auto f = requests; f && scriptedSocial)
        scriptedSocial->onRecord = [f, &sched](const ScriptedSocialNetwork::Recorded& r) {
            f->line(msText(sched.now()) + '\t' + r.method + ' ' + r.path + ' ' +
                    formEncode(r.params));
        };
    if (auto f = requests; f && scriptedComposers)
        scriptedComposers->onShow = [f, &sched](const ScriptedComposers::Shown& c) {
            SocialParams params{{"text", c.text}};
            for (const std::string& link : c.links) params.emplace_back("url", link);
            f->line(msText(sched.now()) + "\tCOMPOSER " + c.channel + ' ' + formEncode(params));
        };
    if (auto f = openMirror(cl->urlsOut, mirrors))
        game->services.urls->onOpen = [f](const std::string& url) { f->line(url); };
    if (auto f = openMirror(cl->soundsOut, mirrors); f && rt->recordingAudio())
        rt->recordingAudio()->onPlay = [f](double ms, const std::string& path) {
            f->line(msText(ms) + '\t' + effectName(path));
        };
    rt->onSystemEvent = [g](const std::string& type) { onSystemEvent(*g, type); };
    // Reminders: the schedule lives beside the store; the window shows those that fall due
    // on the desktop as well.
    game->services.notifications = std::make_shared<NotificationService>(
        game->paths.documents / "notifications.json", [g] { return g->nowSeconds(); },
        headless ? NotificationService::Presenter{} : createDesktopNotificationPresenter("Kellaby"),
        game->services.files);
    // A reminder shows once: in the game while the player looks at the window, else on the
    // desktop.
    if (!headless) game->services.notifications->inFront = [g] { return g->rt.hasInputFocus(); };

        // Pictures built under the launch image are decoded after the first present, so the
        // window shows the game sooner; headless runs decode everything at once.
#ifndef __EMSCRIPTEN__
    // The launch image hides the main menu's first frame, so its pictures can wait a frame.
    // The page shows its own loading bar instead and its first frame is the menu itself.
    if (!headless) rt->resources().setDeferDecoding(true);
#endif
    std::string startError;
    if (!startGame(*game, &startError, trace)) {
        // The release build's log is silent, so the reason goes out here, where a player or a
        // test driver sees it.
        std::cerr << startError << "\n";
#ifdef __EMSCRIPTEN__
        // The browser has no SDL message box; the page shows the text instead.
        EM_ASM(
            {
                if (Module["kellabyStartFailed"]) Module["kellabyStartFailed"](UTF8ToString($0));
            },
            startError.c_str());
#else
        if (!headless)
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kellaby", startError.c_str(), nullptr);
#endif
        game.reset();
        rt.reset();
        if (!headless) SDL_Quit();
        return 1;
    }

    int status = 0;
    if (cl->bench && cl->benchStartup) {
        // Only reached when no launch image could be presented early.
        rt->render();
        std::fflush(stdout);
        std::_Exit(0);
    } else if (cl->bench && !cl->benchStill.empty()) {
        status = runBenchStill(*game, cl->benchStill);
    } else if (cl->bench && cl->script && !headless) {
        auto in = openScript(*cl->script);
        status = in ? runBenchScript(*game, *in) : 2;
    } else if (cl->bench) {
        status = runBenchFrames(*game, cl->frames, cl->warmup);
    } else if (headless) {
        if (cl->script && *cl->script != "-") {
            auto in = openScript(*cl->script);
            status = in ? runScript(*game, *in) : 2;
        } else if (cl->script) {
            status = runScript(*game, std::cin);
        }
    } else {
#ifdef __EMSCRIPTEN__
        // The browser's frames run the game from here on; nothing may be torn down.
        runInBrowser(std::move(rt), std::move(game));
        return 0;
#else
        status = runWindowed(*game);
#endif
    }
    game.reset();
    rt.reset();
    if (!headless) SDL_Quit();
    // A mirror that lost lines makes the run a failure, whatever the script said.
    for (const auto& m : mirrors)
        if (m->failed && status == 0) status = 2;
    return status;
}

}  // namespace kb
