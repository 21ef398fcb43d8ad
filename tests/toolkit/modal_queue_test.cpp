/*
 * Drives one queue that shows layers drawn on the stage and native-style alert requests one at a
 * time, in the order they were requested. The fixture builds both kinds of modal so that each
 * Escape, Return or answer appends a line to `heard`, and the tests compare that log with what is
 * on the stage or among the open alerts. Closing the current modal, by key or by answer, is what
 * brings up the next one. The key and answer helpers let the game run a zero-length wait first, so
 * that a test sees the settled state.
 */
#include "toolkit/modal_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/headless_game.h"
#include "toolkit/alert_panel.h"

namespace kb {
namespace {

using test::HeadlessGame;

// A game past its launch image, with a recorder of what the test modals saw.
struct ModalFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    std::vector<std::string> heard;
    void SetUp() override { g.wait(700); }

    // A modal drawn in the game: a layer named `name` on the stage; Escape records and closes
    // it, Return only records.
    Modal layerModal(const std::string& name, bool takesEveryKey = true) {
        Modal m;
        m.key = name;
        m.takesEveryKey = takesEveryKey;
        // Shared by both callbacks: the layer exists only once the queue calls open, and escape
        // must then find that same layer. The reference is weak, so the stage alone keeps the
        // layer alive.
        auto layer = std::make_shared<NodeRef>();
        Game* gp = &game;
        m.open = [gp, name, layer]() -> NodeRef {
            NodePtr l = newGroup(&gp->stage().root());
            l->name = name;
            *layer = l;
            return l;
        };
        m.escape = [this, gp, name, layer] {
            heard.push_back(name + " escape");
            // The layer may already be gone from the stage, so it is locked before use. The queue
            // is told in either case, which lets the next modal open.
            if (auto l = layer->lock()) l->removeSelf();
            modalQueue(*gp).closed(*layer);
        };
        m.confirm = [this, name] { heard.push_back(name + " return"); };
        return m;
    }
    // Answers count buttons from 1, so Cancel is 1 and OK is 2; a dismissal is reported as 0. The
    // safe button uses the same numbering.
    AlertRequest alert(const std::string& title, int safeButton = 1) {
        AlertRequest a;
        a.title = title;
        a.message = "message";
        a.buttons = {"Cancel", "OK"};
        a.safeButton = safeButton;
        a.onComplete = [this, title](int index) {
            heard.push_back(title + " " + std::to_string(index));
        };
        return a;
    }
    std::vector<std::string> openAlertTitles() {
        std::vector<std::string> out;
        for (const AlertRequest* a : game.services.alerts->openAlerts()) out.push_back(a->title);
        return out;
    }
    bool onStage(const std::string& name) { return g.find(name) != nullptr; }
    bool key(const std::string& name, bool repeat = false) {
        const bool r = game.stage().key(KeyEvent{name, "", repeat});
        g.wait(0);
        return r;
    }
    void answerAlert(int index) {
        // A failed assertion here ends only this helper, not the test that called it.
        ASSERT_TRUE(game.services.alerts->answer(index));
        g.wait(0);
    }
};

TEST_F(ModalFixture, EachModalWaitsUntilTheOneBeforeItIsClosed) {
    ModalQueue& q = modalQueue(game);
    EXPECT_TRUE(queueAlert(game, alert("first")));
    EXPECT_TRUE(q.request(layerModal("promotion")));
    EXPECT_TRUE(queueAlert(game, alert("second")));
    EXPECT_EQ(openAlertTitles(), std::vector<std::string>{"first"});
    EXPECT_FALSE(onStage("promotion"));
    // The open modal is not counted: "first" is showing, so only the promotion and "second" wait.
    EXPECT_EQ(q.waiting(), 2u);

    answerAlert(2);
    EXPECT_TRUE(onStage("promotion"));
    EXPECT_TRUE(openAlertTitles().empty()) << "the second alert waits for the promotion";

    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(onStage("promotion"));
    EXPECT_EQ(openAlertTitles(), std::vector<std::string>{"second"});
    answerAlert(1);
    EXPECT_EQ(q.top(), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 2", "promotion escape", "second 1"}));
}

// A repeated request is refused with false, whether its twin is open ("gift") or still waiting
// ("promotion").
TEST_F(ModalFixture, TheSameAlertIsNeverWaitingOrOpenTwice) {
    ModalQueue& q = modalQueue(game);
    EXPECT_TRUE(queueAlert(game, alert("gift")));
    EXPECT_FALSE(queueAlert(game, alert("gift"))) << "open";
    EXPECT_TRUE(q.request(layerModal("promotion")));
    EXPECT_FALSE(q.request(layerModal("promotion"))) << "waiting";
    EXPECT_TRUE(queueAlert(game, alert("other")));
    // Five requests were made and two refused; of the three accepted, "gift" is open and the other
    // two wait.
    EXPECT_EQ(q.waiting(), 2u);

    answerAlert(1);
    key("escape");   // the promotion
    answerAlert(1);  // "other"
    // Answered, the same alert may come again.
    EXPECT_TRUE(queueAlert(game, alert("gift")));
    EXPECT_EQ(openAlertTitles(), std::vector<std::string>{"gift"});
}

// While the banner is on top, the waiting full-screen modal has no say over keys, even though it
// would take every one.
TEST_F(ModalFixture, EscapeAndReturnActOnTheTopOnlyAndABannerLetsTypingThrough) {
    ModalQueue& q = modalQueue(game);
    q.request(layerModal("banner", /*takesEveryKey=*/false));
    q.request(layerModal("fullscreen"));

    EXPECT_FALSE(routeModalKey(game, KeyEvent{"a", ""})) << "a letter passes a banner";
    EXPECT_FALSE(routeModalKey(game, KeyEvent{"", "é"}));
    EXPECT_TRUE(key("return"));
    // A held Return's repeat is taken but does not confirm again, which is why `heard` ends up
    // with a single "banner return".
    EXPECT_TRUE(key("return", /*repeat=*/true));
    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(onStage("banner"));
    EXPECT_TRUE(onStage("fullscreen"));
    EXPECT_TRUE(routeModalKey(game, KeyEvent{"a", ""})) << "a full-screen modal takes every key";
    EXPECT_TRUE(key("escape"));
    EXPECT_EQ(q.top(), nullptr);
    EXPECT_FALSE(routeModalKey(game, KeyEvent{"escape", ""})) << "nothing open: keys go on";
    EXPECT_EQ(heard,
              (std::vector<std::string>{"banner return", "banner escape", "fullscreen escape"}));
}

TEST_F(ModalFixture, ReturnPressesTheAlertsSafeButtonAndEscapeDismisses) {
    struct Case {
        int safeButton;
        const char* key;
        std::string heard;
    };
    const Case cases[] = {
        {1, "return", "alert 1"},
        {2, "return", "alert 2"},
        {7, "return", "alert 1"},  // no such button: the first
        {2, "escape", "alert 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " with safe button " + std::to_string(c.safeButton));
        heard.clear();
        // Every case reuses the title "alert", so this request is accepted only if the previous
        // case's alert was really closed.
        ASSERT_TRUE(queueAlert(game, alert("alert", c.safeButton)));
        EXPECT_TRUE(key(c.key));
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_TRUE(openAlertTitles().empty());
    }
}

TEST_F(ModalFixture, AModalRemovedWithoutTellingTheQueueDoesNotHoldItUp) {
    ModalQueue& q = modalQueue(game);
    q.request(layerModal("first"));
    q.request(layerModal("second"));
    ASSERT_TRUE(onStage("first"));
    // Bypasses closed(), so the queue can learn of the removal only from the layer itself. top()
    // is null at once, while "second" opens when a frame has run.
    g.find("first")->removeSelf();
    EXPECT_EQ(q.top(), nullptr);
    g.wait(1000.0 / 60);
    ASSERT_TRUE(onStage("second")) << "on the next frame";

    // One that cannot be shown at all is skipped.
    g.find("second")->removeSelf();
    Modal broken = layerModal("broken");
    // An empty reference means that nothing was shown. The queue must move past it, or "third"
    // would wait forever.
    broken.open = [] { return NodeRef{}; };
    q.request(std::move(broken));
    q.request(layerModal("third"));
    g.wait(1000.0 / 60);
    EXPECT_TRUE(onStage("third"));
}

}  // namespace
}  // namespace kb
