/*
 * Checks when start-up and a resume count as qualifying moments, reading the count from r.cfg in
 * the documents folder. Virtual time is stopped 1 ms before a delay ends and again when it ends,
 * which pins the delay exactly.
 */
#include <gtest/gtest.h>

#include "frame/startup.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"

namespace kb::test {
namespace {

std::string counter(HeadlessGame& hg) {
    return readWholeFile(hg.documents() / "r.cfg").value_or("<none>");
}

TEST(PromoStartup, StartUpOnADeviceIsAQualifyingMomentAfter400Ms) {
    HeadlessGame device;
    device.wait(399);
    EXPECT_EQ(counter(device), "<none>");
    device.wait(1);
    EXPECT_EQ(counter(device), "1");

    HeadlessOptions mac;
    mac.device = "mac";
    HeadlessGame simulator(mac);
    simulator.wait(1000);
    EXPECT_EQ(counter(simulator), "<none>") << "the desktop simulator skips the rating prompt";
}

TEST(PromoStartup, OnlyALongSuspensionIsAQualifyingMoment) {
    HeadlessOptions release;
    release.releaseBuild = true;  // long means more than 10 seconds
    HeadlessGame hg(release);
    hg.wait(500);
    ASSERT_EQ(counter(hg), "1");
    // The same game runs both rounds. Ten seconds is not more than the limit, so the count is
    // still 1 when the second round begins, and eleven seconds raises it to 2.
    for (const auto& [seconds, after] :
         std::vector<std::pair<double, std::string>>{{10, "1"}, {11, "2"}}) {
        onSystemEvent(hg.game(), "applicationSuspend");
        hg.wait(seconds * 1000);
        onSystemEvent(hg.game(), "applicationResume");
        hg.wait(99);
        EXPECT_EQ(counter(hg), "1") << "not before 100 ms";
        hg.wait(1);
        EXPECT_EQ(counter(hg), after) << "after " << seconds << " s away";
    }
}

}  // namespace
}  // namespace kb::test
