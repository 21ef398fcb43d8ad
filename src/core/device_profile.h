#pragma once

#include <optional>
#include <string>

namespace kb {

// What the platform reports about the device the game runs on.
struct DeviceInfo {
    std::string platformName = "iPhone OS";  // "Android", "Mac OS X", "iPhone OS", …
    std::string model = "iPhone";
    std::optional<std::string> platformVersion;  // absent when the platform gives none
    int pixelWidth = 640, pixelHeight = 1136;
    double contentScaleX = 0.5;          // canvas points per pixel
    double screenOriginX = 0;            // horizontal offset of the canvas origin
    bool isSimulator = false;            // the desktop simulator
    std::string locale = "en";           // preferred interface language
    std::string environment = "device";  // "simulator" in the desktop simulator
    // The system asks for less motion (the browser's prefers-reduced-motion): the reduced
    // motion setting's default until the player sets it.
    bool prefersReducedMotion = false;
};

// The device presets of the command line: iphone5 (default), iphone4, ipad, android, mac.
std::optional<DeviceInfo> devicePreset(const std::string& name);

// Decided once at start and read by every screen.
struct DeviceProfile {
    double screenWidth = 320, screenHeight = 568;
    double sw = 320, sh = 568;
    double cx = 160, cy = 284;
    bool isAndroid = false;
    bool isIpad = false;
    bool isTall = false;
    bool isIos7 = true;
};

// Computes the profile from what the platform reports.
DeviceProfile computeDeviceProfile(const DeviceInfo& info, double canvasW = 320,
                                   double canvasH = 568);

}  // namespace kb
