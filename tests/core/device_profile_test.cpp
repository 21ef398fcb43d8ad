/*
 * Checks how computeDeviceProfile turns raw device facts into the flags isIpad, isTall, isIos7 and
 * isAndroid. The first three tests fill in only the DeviceInfo fields they are about and leave the
 * rest at their defaults; the last one runs whole presets through the same function.
 */
#include <gtest/gtest.h>

#include "core/device_profile.h"

namespace kb {
namespace {

TEST(DeviceProfile, TabletDetectionFromPixelWidth) {
    struct Case {
        int pixelWidth;
        bool isIpad;
    } cases[] = {{640, false}, {750, true}, {768, true}, {320, false}, {544, false}, {545, true}};
    for (auto& c : cases) {
        DeviceInfo d;
        d.pixelWidth = c.pixelWidth;
        // The scale follows from the width, so both fields describe one device: 640 gives 0.5. The
        // rows 544 and 545, about 0.5882 and 0.5872, pin the switch to a single pixel.
        d.contentScaleX = 320.0 / c.pixelWidth;
        EXPECT_EQ(computeDeviceProfile(d).isIpad, c.isIpad) << c.pixelWidth << " pixels wide";
    }
}

// Each false row breaks one condition: a height of exactly 960, another model, or another
// platform.
TEST(DeviceProfile, TallOnlyForAnIphoneTallerThan960) {
    struct Case {
        std::string platform, model;
        int height;
        bool tall;
    } cases[] = {
        {"iPhone OS", "iPhone", 1136, true},      {"iPhone OS", "iPhone", 960, false},
        {"iPhone OS", "iPod touch", 1136, false}, {"Android", "iPhone", 1280, false},
        {"Mac OS X", "iPhone", 1136, false},
    };
    for (auto& c : cases) {
        DeviceInfo d;
        d.platformName = c.platform;
        d.model = c.model;
        d.pixelHeight = c.height;
        EXPECT_EQ(computeDeviceProfile(d).isTall, c.tall)
            << c.platform << " " << c.model << " " << c.height;
    }
}

// A version without a readable number, or none at all, counts as iOS 7, even on Android. Digits
// may follow other text, as in "iOS 8.2", while numeric Android versions give false.
TEST(DeviceProfile, VersionTextDecidesIos7) {
    struct Case {
        std::string platform;
        std::optional<std::string> version;
        bool ios7;
    } cases[] = {
        {"iPhone OS", "10.3", true},  {"iPhone OS", "6.1.3", false},
        {"iPhone OS", "7.0", true},   {"iPhone OS", std::nullopt, true},
        {"iPhone OS", "beta", true},  {"iPhone OS", "iOS 8.2", true},
        {"Android", "4.4", false},    {"Android", "10", false},
        {"Android", "unknown", true},
    };
    for (auto& c : cases) {
        DeviceInfo d;
        d.platformName = c.platform;
        d.platformVersion = c.version;
        EXPECT_EQ(computeDeviceProfile(d).isIos7, c.ios7)
            << c.platform << " " << c.version.value_or("(none)");
    }
}

TEST(DeviceProfile, PresetsAndCanvasGlobals) {
    auto mac = computeDeviceProfile(devicePreset("mac").value());
    EXPECT_TRUE(mac.isAndroid);  // the desktop simulator uses the Android fonts and links
    EXPECT_FALSE(mac.isTall);
    auto phone = computeDeviceProfile(devicePreset("iphone5").value());
    EXPECT_TRUE(phone.isTall);
    EXPECT_FALSE(phone.isIpad);
    EXPECT_DOUBLE_EQ(phone.cx, 160);
    EXPECT_DOUBLE_EQ(phone.cy, 284);
    EXPECT_FALSE(computeDeviceProfile(devicePreset("iphone4").value()).isTall);
    EXPECT_TRUE(computeDeviceProfile(devicePreset("ipad").value()).isIpad);
    EXPECT_TRUE(computeDeviceProfile(devicePreset("android").value()).isAndroid);
    // An unknown preset name yields an empty optional, so callers must check before taking the
    // value.
    EXPECT_FALSE(devicePreset("toaster").has_value());
}

}  // namespace
}  // namespace kb
