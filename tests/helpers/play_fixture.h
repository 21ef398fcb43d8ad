#pragma once

// A question screen built directly in a headless game, with helpers that play it as a finger
// would: tapping keys, tiles and buttons at their place on the canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "helpers/headless_game.h"
#include "play/answer_row.h"
#include "play/hints.h"
#include "play/keyboard.h"
#include "play/question_screen.h"
#include "storage/player_store.h"

namespace kb::test {

class PlayFixture : public ::testing::Test {
  protected:
    // The launch splash covers the canvas for the first 600 ms; play starts after it.
    explicit PlayFixture(HeadlessOptions o = {}) : g_(o) { g_.wait(700); }

    Game& game() { return g_.game(); }
    HeadlessGame& headless() { return g_; }
    PlayerStore& db() { return *g_.game().db; }

    // Builds and shows the screen for `word` at position `number` of a 199-puzzle category.
    std::shared_ptr<QuestionScreen> show(const std::string& word, int number = 1,
                                         const std::string& fillers = "abcdefghijklmnopqrst") {
        QuestionParams p;
        p.word = word;
        p.wordKey = "arcade_appletree";
        p.category = "arcade";
        p.categoryLength = 199;
        p.number = number;
        p.level = number;
        p.letters = fillers;
        p.creditName = {{"Ann Lens ", "Pixabay"}, {"", ""}};
        p.creditSite = p.creditName;
        auto sg = game().sg.lock();
        p.parentG = sg;
        game().options.currentSlideType = SlideType::quiz;
        screen_ = newQuestionGroup(game(), p);
        sg->insert(screen_);
        g_.wait(0);
        return screen_;
    }

    QuestionScreen& screen() { return *screen_; }
    AnswerRow& row() { return *screen_->wc.lock(); }
    Keyboard& keyboard() { return *screen_->kb.lock(); }
    HintRow& hints() { return *screen_->hg.lock(); }

    // Taps the middle of a node as the player sees it.
    void tapNode(const Node& n) {
        const Rect b = n.contentBounds();
        g_.tap(b.x + b.w / 2, b.y + b.h / 2);
    }

    // The first visible key showing `letter`, in keyboard order (nullptr when none).
    std::shared_ptr<LetterKey> visibleKey(const std::string& letter, size_t skip = 0) {
        for (auto& k : keyboard().keys)
            if (!k->hidden() && k->value == letter && skip-- == 0) return k;
        return nullptr;
    }

    // Types `text` letter by letter on the visible keys; fails the test when a key is missing.
    void type(const std::string& letters) {
        for (const std::string& c : splitForTyping(letters)) {
            auto k = visibleKey(c);
            ASSERT_TRUE(k) << "no visible key for '" << c << "'";
            tapNode(*k);
        }
    }

    // The characters currently on the answer row ("_" for an empty position).
    std::string rowText() {
        std::string s;
        for (auto& p : row().positions) s += p->isEmpty ? "_" : p->tileValue;
        return s;
    }

    void tapPosition(int number) { tapNode(*row().position(number)->emptyTile.lock()); }

    std::vector<std::string> soundsPlayed() {
        std::vector<std::string> out;
        for (auto& p : g_.sounds().played()) out.push_back(p.path);
        return out;
    }
    size_t countSound(const std::string& name) {
        const std::string path = "sound/" + name + ".mp3";
        size_t n = 0;
        for (auto& p : g_.sounds().played()) n += p.path == path;
        return n;
    }
    const std::vector<std::string>& events() { return game().services.analytics->events; }
    size_t countEvent(const std::string& name) {
        return static_cast<size_t>(std::count(events().begin(), events().end(), name));
    }

    static std::vector<std::string> splitForTyping(const std::string& s);

    HeadlessGame g_;
    std::shared_ptr<QuestionScreen> screen_;
};

inline std::vector<std::string> PlayFixture::splitForTyping(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace kb::test
