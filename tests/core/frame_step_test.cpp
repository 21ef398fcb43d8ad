#include "core/frame_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "helpers/headless_game.h"
#include "platform/http_client.h"

namespace kb {
namespace {

// Steps the game `frames` times at 60 a second; returns how many of them presented.
uint64_t presentsOver(test::HeadlessGame& h, int frames) {
    const uint64_t before = h.runtime().presentCount();
    for (int i = 0; i < frames; ++i) EXPECT_TRUE(step(h.game(), 1000.0 / 60.0));
    return h.runtime().presentCount() - before;
}

TEST(FrameStep, AStillMainMenuPresentsNothingUntilSomethingMoves) {
    test::HeadlessGame h;
    h.wait(2000);  // the launch image has faded
    presentsOver(h, 1);
    EXPECT_EQ(presentsOver(h, 60), 0u);
    // Nothing is scheduled on the still menu: the desktop loop may sleep until the next input.
    EXPECT_TRUE(std::isinf(idleMs(h.game()))) << idleMs(h.game());

    // The play button slides the category view in: every frame of the slide is drawn.
    h.tap(160, 100);
    EXPECT_EQ(idleMs(h.game()), 0);
    EXPECT_EQ(presentsOver(h, 10), 10u);
}

TEST(FrameStep, ADriverSleepsUntilTheNextTimerAndTheStepAfterItRunsIt) {
    test::HeadlessGame h;
    h.wait(2000);
    presentsOver(h, 1);
    bool ran = false;
    auto dot = newRect(nullptr, 10, 10, 10, 10);
    h.game().stage().scheduler().after(250, [&] {
        ran = true;
        h.game().stage().root().insert(dot);
    });
    EXPECT_NEAR(idleMs(h.game()), 250, 1e-9);
    step(h.game(), 249);
    EXPECT_FALSE(ran);
    EXPECT_NEAR(idleMs(h.game()), 1, 1e-9);
    const uint64_t before = h.runtime().presentCount();
    step(h.game(), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(h.runtime().presentCount(), before + 1) << "the timer's change is presented";
}

// A client whose answers never come: only its count of answers on their way matters here.
class AwaitingHttp final : public HttpClient {
  public:
    HttpCall send(HttpRequest, std::function<void(const HttpResponse&)>) override { return {}; }
    void poll() override {}
    std::size_t pendingCount() const override { return awaiting; }
    void cancel(long long) override {}
    bool isPending(long long) const override { return false; }
    std::size_t awaiting = 0;
};

TEST(FrameStep, AnAwaitedNetworkAnswerKeepsTheDriverLookingOnceAFrame) {
    test::HeadlessGame h;
    h.wait(2000);
    presentsOver(h, 1);
    auto http = std::make_shared<AwaitingHttp>();
    h.game().services.http = http;
    ASSERT_TRUE(std::isinf(idleMs(h.game())));
    // Only a step's poll sees the answer, so the window must not sleep until the next input,
    // nor until a timer far away.
    http->awaiting = 1;
    EXPECT_LE(idleMs(h.game()), 1000.0 / 60);
    h.game().stage().scheduler().after(10000, [] {});
    EXPECT_LE(idleMs(h.game()), 1000.0 / 60);
    http->awaiting = 0;
    EXPECT_NEAR(idleMs(h.game()), 10000, 1e-9);
}

TEST(FrameStep, ATweenOnAHiddenObjectKeepsFramesComingButDrawsNothing) {
    test::HeadlessGame h;
    auto hidden = newRect(&h.game().stage().root(), 10, 10, 10, 10);
    hidden->isVisible = false;
    h.wait(2000);
    presentsOver(h, 1);
    h.game().stage().scheduler().to(hidden,
                                    TweenParams{300, 0, Easing::Linear, TweenProps{.x = 200}, {}});
    EXPECT_EQ(idleMs(h.game()), 0);
    EXPECT_EQ(presentsOver(h, 5), 0u);
    hidden->isVisible = true;
    EXPECT_EQ(presentsOver(h, 5), 5u);
}

}  // namespace
}  // namespace kb
