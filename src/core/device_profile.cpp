/*
 * Turns what the platform reports, or a named preset in its place, into the flags and canvas
 * measures of a DeviceProfile. devicePreset() changes single fields of a default DeviceInfo, which
 * already describes the iphone5 case, and computeDeviceProfile() derives the flags from such a
 * record with the help of versionNumber(). No state is kept between calls.
 */
#include "core/device_profile.h"

#include <cctype>
#include <cmath>

namespace kb {

std::optional<DeviceInfo> devicePreset(const std::string& name) {
    DeviceInfo d;
    if (name == "iphone5") return d;
    if (name == "iphone4") {
        d.pixelHeight = 960;
        return d;
    }
    if (name == "ipad") {
        d.model = "iPad";
        d.pixelWidth = 768, d.pixelHeight = 1024;
        d.contentScaleX = 320.0 / 768.0;
        return d;
    }
    if (name == "android") {
        d.platformName = "Android";
        d.model = "Nexus";
        d.platformVersion = "4.4";
        d.pixelWidth = 720, d.pixelHeight = 1280;
        d.contentScaleX = 320.0 / 720.0;
        return d;
    }
    if (name == "mac") {
        // The desktop simulator on a Mac, showing a tall phone.
        d.platformName = "Mac OS X";
        d.model = "iPhone";
        d.isSimulator = true;
        d.environment = "simulator";
        return d;
    }
    return std::nullopt;
}

namespace {
// Deletes the letters, then reads the first digit and the character after it as a number
// ("7.1" → 7, "10.3" → 10, "6.1.3" → 6). Nullopt when that yields no number.
std::optional<int> versionNumber(const std::string& version) {
    std::string digits;
    for (char c : version)
        if (!std::isalpha(static_cast<unsigned char>(c))) digits += c;
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0]))) return std::nullopt;
    std::string head = digits.substr(0, 2);
    int value = head[0] - '0';
    // The second character counts in "10.3" (1 * 10 + 0) and is dropped in "7.1", where it is the
    // dot.
    if (head.size() == 2 && std::isdigit(static_cast<unsigned char>(head[1])))
        value = value * 10 + (head[1] - '0');
    return value;
}
}  // namespace

DeviceProfile computeDeviceProfile(const DeviceInfo& info, double canvasW, double canvasH) {
    DeviceProfile p;
    p.screenWidth = p.sw = canvasW;
    p.screenHeight = p.sh = canvasH;
    p.cx = canvasW / 2;
    p.cy = canvasH / 2;
    p.isAndroid = info.platformName == "Android" || info.platformName == "Mac OS X";
    // Pixels per canvas point: iphone5 gives 320 / 0.5 / 320 = 2, ipad 320 / (320 / 768) / 320 =
    // 2.4. A scale of zero or less cannot be divided by, so 1 is used.
    double r = info.contentScaleX > 0
                   ? (canvasW - 2 * info.screenOriginX) / info.contentScaleX / canvasW
                   : 1;
    // The tolerance keeps a ratio of 2 out even when the divisions leave a tiny rounding error.
    p.isIpad = r > 1.7 && std::fabs(r - 2.0) > 1e-9;
    p.isTall = !p.isAndroid && info.model == "iPhone" && info.pixelHeight > 960;
    auto n = versionNumber(info.platformVersion.value_or("7.1"));
    p.isIos7 = !n || (*n >= 7 && !p.isAndroid);
    return p;
}

}  // namespace kb
