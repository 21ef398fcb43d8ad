#pragma once

// A bare headless game for the toolkit: a stage, fonts and the device profile, without the
// start-up sequence, so a test sees only what it builds.

#include <gtest/gtest.h>

#include <string>

#include "content/lang.h"
#include "helpers/headless_game.h"
#include "toolkit/toolkit_state.h"

namespace kb::test {

// How many distinct effect files the game's sound bank has loaded.
inline std::size_t toolkitLoadedCount(Game& game) {
    return soundBank(game).loadedCount();
}

class ToolkitTest : public ::testing::Test {
  protected:
    ToolkitTest() : hg_(HeadlessOptions{.start = false}) {
        Game& g = hg_.game();
        g.device = computeDeviceProfile(g.deviceInfo, 320, 568);
        g.options.startUpTables().appFont = g.options.startUpTables().headlineFont =
            "Boogaloo-Regular";
        g.lang = std::make_shared<Lang>();
        g.lang->languages["en"] = {{"loading", "Loading"},
                                   {"main_btn_play", "Play"},
                                   {"purchased_reveal", "new reveals"},
                                   {"purchased_bomb", "new bombs"},
                                   {"purchased_coins", "new coins"}};
    }
    Game& game() { return hg_.game(); }
    Stage& stage() { return hg_.game().stage(); }
    Node& root() { return stage().root(); }
    void wait(double ms) { hg_.wait(ms); }
    void press(double x, double y, int id = 0) { stage().touch(TouchPhase::Began, id, x, y); }
    void move(double x, double y, int id = 0) { stage().touch(TouchPhase::Moved, id, x, y); }
    void release(double x, double y, int id = 0) { stage().touch(TouchPhase::Ended, id, x, y); }
    void tap(double x, double y) { press(x, y), release(x, y); }
    RecordingAudio& sounds() { return hg_.sounds(); }
    std::vector<std::string> events() { return hg_.game().services.analytics->events; }
    Node* find(const std::string& name) { return hg_.find(name); }
    // The first descendant of `n` with this name.
    static Node* findIn(Node& n, const std::string& name) {
        for (auto& c : n.children()) {
            if (c->name == name) return c.get();
            if (Node* f = findIn(*c, name)) return f;
        }
        return nullptr;
    }
    HeadlessGame hg_;
};

}  // namespace kb::test
