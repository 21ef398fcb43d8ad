#include "frame/bench_scene.h"

#include <gtest/gtest.h>

#include "helpers/headless_game.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::HeadlessOptions;
using test::TempDir;

// A launch whose rating prompt is due (the counter one short of the seventh launch) shows it
// over the first screen; the benchmark's screen must stay the same screen in every run, and
// its runs are no launches of a player.
TEST(BenchScene, TheRatingPromptNeverComesOverTheBenchmarkScreen) {
    struct Case {
        const char* what;
        void (*open)(Game&);  // nullptr: the game as a player starts it
        const char* counterBefore;
        bool prompt;
        const char* counterAfter;
    } cases[] = {
        {"a player's seventh launch", nullptr, "6", true, "6"},  // kept until answered
        {"a player's third launch", nullptr, "2", false, "3"},
        {"the busy screen, seventh run", buildBenchScene, "6", false, "6"},
        {"the busy screen, third run", buildBenchScene, "2", false, "2"},
        {"the still question screen, seventh run", openBenchQuestion, "6", false, "6"},
    };
    for (const auto& c : cases) {
        TempDir docs;
        ASSERT_TRUE(writeFileAtomically(docs.path() / "r.cfg", c.counterBefore));
        HeadlessGame hg(HeadlessOptions{}, &docs.path());
        if (c.open) c.open(hg.game());
        hg.wait(1000);
        EXPECT_EQ(hg.find("rateprompt") != nullptr, c.prompt) << c.what;
        EXPECT_EQ(readWholeFile(hg.documents() / "r.cfg").value_or("<none>"), c.counterAfter)
            << c.what;
    }
}

}  // namespace
}  // namespace kb
