#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/device_profile.h"
#include "core/feature_hooks.h"
#include "core/options.h"
#include "engine/runtime.h"
#include "platform/alerts.h"
#include "platform/composers.h"
#include "platform/file_writer.h"
#include "platform/http_client.h"
#include "platform/late_assets.h"
#include "platform/notifications.h"
#include "platform/social_network.h"
#include "platform/system_services.h"
#include "platform/video_ads.h"

namespace kb {

class PropertyBag;
class PlayerStore;
class Lang;
class SoundBank;
class Catalogue;
class SocialGateway;
class ModalQueue;
class PictureFetcher;
struct Game;

// The platform services a phone gives the game, each real or headless.
struct Services {
    // Every file the game replaces while it runs goes through this writer, off the frame
    // thread; step() hands it the step's settings changes and delivers its outcomes.
    std::shared_ptr<FileWriter> files;
    std::unique_ptr<AlertService> alerts;
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<Analytics> analytics;
    std::shared_ptr<HttpClient> http;       // polled once a frame by step()
    std::shared_ptr<SocialNetwork> social;  // polled once a frame by step()
    std::shared_ptr<Composers> composers;   // tweet and text message; polled by step()
    std::shared_ptr<VideoAds> videoAds;     // rewarded videos; polled by step()
    // Local notifications and push messages; polled once a frame by step(). The notification
    // module creates a file-backed one in the documents directory when the driver gave none.
    std::shared_ptr<NotificationService> notifications;
    // Assets fetched after the start (the browser page); none: every asset is on the disk.
    std::shared_ptr<LateAssets> lateAssets;
    DeviceSwitches switches;
};

// The main group and the views it holds. Groups are owned by the display list; these are
// weak handles, checked on every use.
struct MainGroup {
    NodeRef group;  // mg itself, inside sg
    NodeRef main;   // the main menu
    NodeRef cat;    // the category view
    NodeRef bar;    // the top bar, inside tg
};

// Screens of higher layers that lower layers open (the top bar's back button opens the main
// menu); the frame fills them in when it creates the game. An empty hook does nothing.
struct ScreenHooks {
    std::function<NodePtr(Game&, bool keepMode)> createMainMenu;
    // Takes the player to the next puzzle (the main menu's play), closing an open overlay.
    std::function<void(Game&)> playNextPuzzle;
};

// Where the game keeps its files.
struct GamePaths {
    std::filesystem::path assets;
    std::filesystem::path documents;
    std::filesystem::path temporary;
};

// Everything the game's design treats as global, carried by reference to every builder.
struct Game {
    Runtime& rt;
    Services services;
    GamePaths paths;
    BuildSettings settings;
    DeviceInfo deviceInfo;
    DeviceProfile device;
    Options options;
    std::vector<std::string> launchArgs;

    // Shared pointers so this header needs only their names; each has one owner, the game.
    // The frame's createGame gives every game empty texts and an empty catalogue until start-up
    // loads them, so no screen ever meets a null table.
    std::shared_ptr<PropertyBag> propertyBag;
    std::shared_ptr<PlayerStore> db;
    std::shared_ptr<Lang> lang;               // interface texts
    std::shared_ptr<Catalogue> catalogue;     // puzzles, credits and level ends
    std::shared_ptr<SocialGateway> fbHelper;  // the social gateway, once the social layer loaded
    std::shared_ptr<SoundBank> sounds;        // effects loaded once, created on the first sound
    std::shared_ptr<ModalQueue> modals;       // one modal at a time, created on first use
    std::string language = "en";
    // Builders rerun after a change of language, by name.
    std::map<std::string, std::function<void()>> languageChangeFunctions;

    // Display layers, bottom to top.
    NodeRef background, sg, pg, tg;
    MainGroup mg;
    NodeRef sgInfo;  // the one open overlay in sg
    NodeRef splash;
    NodeRef testLabel;
    ScreenHooks screens;
    FeatureHooks features;  // filled in by the layers that own them, as they load

    // Bare context; use the frame's createGame for one the screens can run on.
    explicit Game(Runtime& runtime);
    ~Game();

    Stage& stage() { return rt.stage(); }
    Resources& res() { return rt.resources(); }
    // The one queue of picture downloads (core/picture_fetch.h), made at first use; polled
    // once a frame by step().
    PictureFetcher& pictures();
    std::shared_ptr<PictureFetcher> pictureFetcher;
    // Whole seconds of the (possibly virtual) wall clock.
    long long nowSeconds() const;
    // The wall clock at start and the frame time it was read at; the headless harness sets a
    // virtual start.
    long long clockEpochStart = 0;
    // When the frame step last released the pictures no screen shows.
    double lastPictureSweepMs = 0;
    // A benchmark's record of how long each step took, present included (wall milliseconds);
    // null in play. While it is set, step() also keeps the steps at the pace of their clock.
    std::vector<double>* stepTimesMs = nullptr;
    // Debug print: silent in a release build.
    void print(const std::string& line) const;
};

}  // namespace kb
