/*
 * Checks how an event name is put together from category and action, and that the boolean result
 * says whether anything was sent. The fixture's events() holds what went out, while a LogCapture
 * made before the calls shows what was printed.
 */
#include "toolkit/analytics.h"

#include <gtest/gtest.h>

#include "storage/log_capture.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

class TrackEventTest : public test::ToolkitTest {};

TEST_F(TrackEventTest, SendsCategoryUnderscoreActionAndPrintsItInTheTestFlavour) {
    testing::LogCapture log;
    EXPECT_TRUE(trackEvent(game(), "wonWord", "game"));
    EXPECT_TRUE(trackEvent(game(), "language changed to de", "language"));
    EXPECT_EQ(events(),
              (std::vector<std::string>{"game_wonWord", "language_language changed to de"}));
    EXPECT_TRUE(log.contains("game_wonWord"));
}

TEST_F(TrackEventTest, AMissingActionSendsNothing) {
    EXPECT_FALSE(trackEvent(game(), "", "game"));
    EXPECT_TRUE(events().empty());
}

TEST_F(TrackEventTest, TheReleaseFlavourSendsWithoutPrinting) {
    // The flag is changed on a game that is already set up, so trackEvent has to read it at the
    // time of the call.
    game().options.startUpTables().releaseBuild = true;
    testing::LogCapture log;
    EXPECT_TRUE(trackEvent(game(), "bomb", "hint"));
    EXPECT_EQ(events(), std::vector<std::string>{"hint_bomb"});
    EXPECT_FALSE(log.contains("hint_bomb"));
}

}  // namespace
}  // namespace kb
