#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "content/lang.h"
#include "helpers/layout_checks.h"
#include "helpers/play_fixture.h"
#include "helpers/play_script.h"
#include "play/rank_rules.h"
#include "play/top_bar.h"
#include "play/win_panel.h"
#include "social/fb_helper.h"
#include "social/post_dialog.h"
#include "storage/log_capture.h"
#include "toolkit/buttons.h"

namespace kb::test {
namespace {

// Every text under a node, joined without spaces (wrapped rows are padded and split).
std::string textUnder(const Node& n) {
    std::string s;
    if (auto* t = dynamic_cast<const TextNode*>(&n)) s += t->text();
    for (auto& c : n.children()) s += textUnder(*c);
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }),
            s.end());
    return s;
}

Node* childNamed(const Node& n, const std::string& name) {
    for (auto& c : n.children()) {
        if (c->name == name) return c.get();
        if (Node* f = childNamed(*c, name)) return f;
    }
    return nullptr;
}

// The front text of a white-over-black text pair.
std::string pairText(const Node& pair) {
    Node* front = childNamed(pair, "text");
    return front ? static_cast<TextNode*>(front)->text() : "";
}

class WinPanelTest : public PlayFixture {
  protected:
    // Plays position `number` to its win panel; `storedScore` first puts the stored progress
    // where the category flow would have it, so the rank values match the position.
    WinPanel& solve(const std::string& word, int number) {
        db().updateScore("arcade", number);
        show(word, number);
        type(word);
        headless().wait(40.0 * static_cast<double>(screen().wordArray.size()) + 800);
        auto panel = std::dynamic_pointer_cast<WinPanel>(screen().winGroup.lock());
        EXPECT_TRUE(panel);
        return *panel;
    }

    // Whether `shown` is the text of one of keys prefix + from..to, after `fill`.
    bool isOneOf(std::string shown, const std::string& prefix, int from, int to,
                 const std::vector<Placeholder>& fill = {}) {
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](unsigned char c) { return std::isspace(c); }),
                    shown.end());
        for (int i = from; i <= to; ++i) {
            const std::string key = from == 0 && to == 0 ? prefix : prefix + std::to_string(i);
            std::string t = fillPlaceholders(game().lang->get(key), fill);
            t.erase(
                std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }),
                t.end());
            if (t == shown) return true;
        }
        return false;
    }

    std::string levelText(WinPanel& p) { return textUnder(*p.levelSection.lock()); }
};

TEST_F(WinPanelTest, LevelEndPaysItsBonusOnceAndOffersTheProgressShare) {
    const auto reveals = db().getReveals();
    WinPanel& p = solve("apple", 15);
    EXPECT_EQ(p.situation.kind, LevelSituation::Kind::levelEnd);
    EXPECT_EQ(p.situation.n, 1);
    // The first level end pays one reveal, silently, and only once.
    EXPECT_EQ(db().getReveals(), reveals + 1);
    Node* bonus = childNamed(p, "bonus_reveals");
    ASSERT_TRUE(bonus);
    EXPECT_EQ(textUnder(*bonus), "x1");
    EXPECT_FALSE(childNamed(p, "bonus_bombs"));
    EXPECT_EQ(p.shareKind, ShareKind::score);
    ASSERT_TRUE(p.shareButton.lock());
    ASSERT_TRUE(p.shareText.lock());
    // The share text's bottom stands 8 points above the share button's top.
    auto share = std::dynamic_pointer_cast<NiceButton>(p.shareButton.lock());
    headless().wait(3000);                            // past the entrance animations
    EXPECT_NEAR(bonus->contentBounds().x, 168, 1.0);  // left edge at cx + 8
    const Rect tb = p.shareText.lock()->contentBounds();
    const Rect bb = share->contentBounds();
    EXPECT_NEAR(tb.y + tb.h, share->y - share->buttonHeight / 2 - 8, 2.0);
    (void)bb;
    // Replaying position 15 (after a restart) pays nothing and says so.
    db().updateScore("arcade", 15, true);
    screen_->removeSelf();
    WinPanel& again = solve("apple", 15);
    EXPECT_EQ(db().getReveals(), reveals + 1);
    EXPECT_FALSE(again.situationShown);
    EXPECT_TRUE(isOneOf(levelText(again), "win_coinbonus_alreadycomplete", 0, 0))
        << levelText(again);
    EXPECT_EQ(again.shareKind, ShareKind::none);
}

TEST_F(WinPanelTest, SecondLevelEndPaysABomb) {
    const auto bombs = db().getBombs();
    WinPanel& p = solve("apple", 30);
    EXPECT_EQ(p.situation.n, 2);
    EXPECT_EQ(db().getBombs(), bombs + 1);
    EXPECT_TRUE(childNamed(p, "bonus_bombs"));
}

TEST_F(WinPanelTest, TenStepsBeforeALevelEnd) {
    WinPanel& p = solve("apple", 20);
    EXPECT_EQ(p.situation.kind, LevelSituation::Kind::beforeLevelEnd);
    EXPECT_EQ(p.situation.stepsLeft, 10);
    EXPECT_TRUE(isOneOf(levelText(p), "win_coinbonus_noreward_", 1, 5, {{"XNUMBERX", 10}}))
        << levelText(p);
    EXPECT_EQ(p.shareKind, ShareKind::none);
    // Praise headline and the solved word.
    EXPECT_TRUE(isOneOf(pairText(*p.headline.lock()), "wintext_", 1, 10));
    Node* tiles = p.wordTiles.lock().get();
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->numChildren(), 5u);
    const Rect b = tiles->contentBounds();
    EXPECT_NEAR(b.x + b.w / 2, 160, 1.0);
    EXPECT_NEAR(b.y + b.h / 2, 180, 1.0);
}

TEST_F(WinPanelTest, Position29RanksUpWithOneStepLeft) {
    WinPanel& p = solve("apple", 29);
    EXPECT_TRUE(screen().willRankUp);
    EXPECT_EQ(currentRankValues(game()).currentRank, 3);
    EXPECT_TRUE(childNamed(p, "rankedup"));
    EXPECT_EQ(pairText(*childNamed(p, "rankname")), game().lang->get("bar_rank_3"));
    EXPECT_FALSE(p.wordTiles.lock());
    EXPECT_TRUE(isOneOf(levelText(p), "win_coinbonus_noreward_oneleft_", 1, 3)) << levelText(p);
}

TEST_F(WinPanelTest, PastTheLastLevelEndShowsAClosingText) {
    WinPanel& p = solve("apple", 196);
    EXPECT_EQ(p.situation.kind, LevelSituation::Kind::pastLastLevelEnd);
    EXPECT_TRUE(isOneOf(levelText(p), "wintext_long_", 1, 10)) << levelText(p);
    const Rect b = p.levelSection.lock()->contentBounds();
    headless().wait(3000);
    const Rect settled = p.levelSection.lock()->contentBounds();
    EXPECT_NEAR(settled.y + settled.h / 2, 380, 1.0);
    (void)b;
}

TEST_F(WinPanelTest, ElementsEnterInTurn) {
    WinPanel& p = solve("apple", 20);
    auto next = p.nextButton.lock();
    auto friends = p.friendsButton.lock();
    ASSERT_TRUE(next && friends);
    // The plate and its fade-in.
    Node* plate = p.plate.lock().get();
    const Rect pb = plate->contentBounds();
    EXPECT_NEAR(pb.y + pb.h, 568 + 24, 0.5);
    EXPECT_NEAR(pb.h, 568 * 1.5, 0.5);
    EXPECT_NEAR(p.alpha, 0, 1e-9);
    headless().wait(1999);
    EXPECT_NEAR(next->alpha, 0, 1e-9);
    EXPECT_GT(friends->alpha, 0);
    headless().wait(900);
    EXPECT_NEAR(next->alpha, 1, 1e-6);
    EXPECT_NEAR(next->xScale, 1, 1e-6);
    EXPECT_NEAR(p.alpha, 1, 1e-9);
    // Buttons stacked from the bottom, one button height apart.
    EXPECT_NEAR(next->y, 568 - 40, 1e-9);
    EXPECT_NEAR(friends->y, 568 - 120, 1e-9);
}

TEST_F(WinPanelTest, NextWordAsksTheFlowOnceAndFadesTheScreen) {
    int calls = 0;
    game().options.nextQuestion = [&calls] { ++calls; };
    WinPanel& p = solve("apple", 20);
    headless().wait(3000);
    auto next = p.nextButton.lock();
    tapNode(*next);
    tapNode(*next);
    EXPECT_EQ(calls, 1);
    headless().wait(200);
    EXPECT_NEAR(screen().alpha, 0, 1e-9);
    EXPECT_FALSE(screen().pressNextWord());
}

TEST_F(WinPanelTest, FriendsButtonCanBeUsedAgain) {
    WinPanel& p = solve("apple", 20);
    headless().wait(3000);
    // Each press fetches the friends' scores; a refused log-in ends the first fetch.
    tapNode(*p.friendsButton.lock());
    headless().wait(20);
    headless().social().refuseLogin();
    headless().wait(300);
    tapNode(*p.friendsButton.lock());
    const auto& e = game().services.analytics->events;
    EXPECT_EQ(std::count(e.begin(), e.end(), "fb_getScores_betweener"), 2);
}

TEST_F(WinPanelTest, ShareButtonPostsOnceUntilTheAnswerArrives) {
    kb::testing::LogCapture log;
    WinPanel& p = solve("apple", 15);
    headless().wait(3000);
    auto share = std::dynamic_pointer_cast<NiceButton>(p.shareButton.lock());
    ASSERT_TRUE(share);
    const Rect b = share->contentBounds();
    // Two presses before the post answers: one post.
    for (int i = 0; i < 2; ++i) {
        game().stage().touch(TouchPhase::Began, 0, b.x + b.w / 2, b.y + b.h / 2);
        game().stage().touch(TouchPhase::Ended, 0, b.x + b.w / 2, b.y + b.h / 2);
    }
    EXPECT_EQ(countEvent("fb_postMessage_shareprogress"), 1u);
    EXPECT_FALSE(share->canClick);
    // The post needs a log-in first, which the player refuses: the button is usable again.
    headless().wait(20);
    EXPECT_FALSE(share->canClick);
    headless().social().refuseLogin();
    headless().wait(20);
    EXPECT_TRUE(share->canClick);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 0u);
}

// The share button of a level-end panel, logged in, with the post's answers held back.
class WinPanelShareTest : public WinPanelTest {
  protected:
    void SetUp() override {
        panel = &solve("apple", 15);
        headless().wait(3000);
        game().fbHelper->login("test", nullptr);
        headless().wait(20);
        headless().social().grantLogin();
        headless().wait(50);
        ASSERT_TRUE(game().fbHelper->logged());
        button = std::dynamic_pointer_cast<NiceButton>(panel->shareButton.lock());
        ASSERT_TRUE(button);
    }
    // Taps the button; the post dialog it opens is posted as the player left it.
    void pressShare() {
        const Rect b = button->contentBounds();
        game().stage().touch(TouchPhase::Began, 0, b.x + b.w / 2, b.y + b.h / 2);
        game().stage().touch(TouchPhase::Ended, 0, b.x + b.w / 2, b.y + b.h / 2);
        if (PostDialog* dialog = shownPostDialog(game())) dialog->post();
    }
    size_t feedPosts() {
        size_t n = 0;
        for (const auto& r : headless().social().requests) n += r.path == "me/feed";
        return n;
    }

    WinPanel* panel = nullptr;
    std::shared_ptr<NiceButton> button;
};

TEST_F(WinPanelShareTest, ASlowPostKeepsTheButtonLockedAndPaysOnce) {
    headless().social().hold("me/feed");
    const auto reveals = db().getReveals();
    pressShare();
    headless().wait(20);
    // Long after the tap the post still has no answer: another tap must not post again.
    headless().wait(5000);
    pressShare();
    headless().wait(20);
    EXPECT_EQ(feedPosts(), 1u);
    EXPECT_EQ(countEvent("fb_postMessage_shareprogress"), 1u);
    EXPECT_FALSE(button->canClick);

    headless().social().release("me/feed");
    headless().wait(520);
    EXPECT_EQ(db().getReveals(), reveals + 1);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 1u);
    EXPECT_FALSE(button->isVisible);
    pressShare();
    headless().wait(1000);
    EXPECT_EQ(feedPosts(), 1u) << "a paid share is over";
    EXPECT_EQ(db().getReveals(), reveals + 1);
    EXPECT_EQ(countSound("ka_ching"), 1u);
}

TEST_F(WinPanelShareTest, AFailedPostFreesTheButtonAtOnceAndTheRetryPays) {
    headless().social().fail("me/feed");
    const auto reveals = db().getReveals();
    pressShare();
    headless().wait(20);
    EXPECT_TRUE(button->canClick);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 0u);
    headless().social().answer("me/feed", R"({"id":"10001_2"})");
    headless().wait(400);  // the closed post dialog's plate has faded out
    pressShare();
    headless().wait(520);
    EXPECT_EQ(feedPosts(), 2u);
    EXPECT_EQ(db().getReveals(), reveals + 1);
}

TEST_F(WinPanelShareTest, APostDialogClosedWithoutPostingFreesTheButton) {
    auto fb = std::dynamic_pointer_cast<FbHelper>(game().fbHelper);
    ASSERT_TRUE(fb);
    std::vector<std::function<void(const std::string&)>> sends;
    std::vector<std::function<void()>> closes;
    fb->postDialog = [&](const FbPostMessage&, std::function<void(const std::string&)> send,
                         std::function<void()> closed) {
        sends.push_back(send);
        closes.push_back(closed);
    };
    pressShare();
    headless().wait(20);
    ASSERT_EQ(closes.size(), 1u);
    headless().wait(5000);
    EXPECT_FALSE(button->canClick) << "the open dialog is the share's outcome still to come";
    closes[0]();
    sends[0]("edited");  // a dialog that ends twice: only its first end counts
    headless().wait(600);
    EXPECT_TRUE(button->canClick);
    EXPECT_EQ(feedPosts(), 0u);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 0u);

    pressShare();
    headless().wait(20);
    ASSERT_EQ(sends.size(), 2u);
    sends[1]("My edited words");
    headless().wait(520);
    ASSERT_EQ(feedPosts(), 1u);
    EXPECT_EQ(headless().social().requests.back().params[0].second.rfind("My edited words", 0), 0u);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 1u);
}

TEST_F(WinPanelTest, ShareEventNamesTheKindShared) {
    WinPanel& p = solve("apple", 15);
    auto panel = std::static_pointer_cast<WinPanel>(p.shared_from_this());
    triggerLock(game(), panel, ShareKind::rank);
    triggerLock(game(), panel, ShareKind::score);
    EXPECT_EQ(countEvent("winscreen_fbshare_rank"), 1u);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 1u);
}

TEST_F(WinPanelTest, ShareRewardArrivesAfter500MsEvenAfterNextWord) {
    WinPanel& p = solve("apple", 15);
    auto panel = std::static_pointer_cast<WinPanel>(p.shared_from_this());
    const auto reveals = db().getReveals();
    triggerLock(game(), panel, ShareKind::score);
    EXPECT_EQ(countEvent("winscreen_fbshare_score"), 1u);
    EXPECT_FALSE(p.shareButton.lock()->isVisible);
    EXPECT_TRUE(p.shareText.lock()->isVisible);
    // The player moves on at once: the panel goes, the reward still comes.
    screen_->removeSelf();
    screen_.reset();
    panel.reset();
    headless().wait(499);
    EXPECT_EQ(db().getReveals(), reveals);
    EXPECT_EQ(countSound("ka_ching"), 0u);
    headless().wait(1);
    EXPECT_EQ(db().getReveals(), reveals + 1);
    EXPECT_EQ(countSound("ka_ching"), 1u);
}

TEST_F(WinPanelTest, WordTilesFitTheirWidthAsDrawn) {
    // Tiles are 41 points on a 36-point pitch: a row of n tiles draws 36 × (n − 1) + 41 points.
    struct Case {
        std::string word;
        double width;  // as drawn, once the tiles have grown
    };
    const std::vector<Case> cases = {
        {"apple", 36 * 4 + 41},
        {"seasons", 256},  // 257 points unshrunk: one too many
        {"apple tree", 256},
        {"strawberries", 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        db().updateScore("arcade", 20);
        show(c.word, 20);
        std::string letters = c.word;
        std::erase(letters, ' ');
        type(letters);
        headless().wait(40.0 * static_cast<double>(c.word.size()) + 800 + 3000);
        auto p = std::dynamic_pointer_cast<WinPanel>(screen().winGroup.lock());
        ASSERT_TRUE(p);
        const Rect b = p->wordTiles.lock()->contentBounds();
        EXPECT_NEAR(b.w, c.width, 0.01);
        EXPECT_NEAR(b.x + b.w / 2, 160, 0.01);
        screen_->removeSelf();
    }
}

// A level-end panel in each language, with the language's own word at position 15: nothing on
// it runs into its neighbour.
class WinPanelLayout : public PlayFixture, public ::testing::WithParamInterface<std::string> {
  protected:
    WinPanelLayout() : PlayFixture(HeadlessOptions{.locale = GetParam()}) {}
};

TEST_P(WinPanelLayout, LevelEndPanelElementsStandClearOfEachOther) {
    ASSERT_EQ(game().language, GetParam());
    const auto puzzle = shippedCatalogue(GetParam()).lookup("arcade", 15, GetParam());
    ASSERT_TRUE(puzzle && puzzle->record);
    const std::string word = puzzle->record->word;
    db().updateScore("arcade", 15);
    show(word, 15);
    type(word);
    headless().wait(40.0 * static_cast<double>(screen().wordArray.size()) + 800 + 3000);
    auto panel = std::dynamic_pointer_cast<WinPanel>(screen().winGroup.lock());
    ASSERT_TRUE(panel);
    Node* bonusRow = firstNamed(*panel, "bonusrow");
    ASSERT_TRUE(bonusRow) << "no level bonus shown";
    ASSERT_TRUE(panel->shareText.lock());
    auto share = std::dynamic_pointer_cast<NiceButton>(panel->shareButton.lock());
    ASSERT_TRUE(share);

    const Rect praise = panel->headline.lock()->contentBounds();
    const Rect tiles = panel->wordTiles.lock()->contentBounds();
    const Rect bonus = bonusRow->contentBounds();
    const Rect text = panel->shareText.lock()->contentBounds();
    const double buttonTop = share->y - share->buttonHeight / 2;
    // Top to bottom, each ends before the next begins.
    const std::vector<std::pair<std::string, Rect>> column = {
        {"praise", praise}, {"word tiles", tiles}, {"bonus row", bonus}, {"share text", text}};
    for (size_t i = 0; i + 1 < column.size(); ++i)
        EXPECT_LE(bottomOf(column[i].second), column[i + 1].second.y + 1e-6)
            << column[i].first << " " << describe(column[i].second) << " runs into "
            << column[i + 1].first << " " << describe(column[i + 1].second);
    EXPECT_LE(bottomOf(text), buttonTop) << "share text " << describe(text);
    // The row keeps its place where nothing is in the way, and otherwise moves no further than
    // the gap under the tiles.
    EXPECT_LE(bonus.y, std::max(188.0, bottomOf(tiles) + 4) + 0.01) << describe(bonus);
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, WinPanelLayout, ::testing::ValuesIn(allLanguages()),
                         [](const auto& info) { return info.param; });

class WinPanelShortScreenTest : public PlayFixture {
  protected:
    WinPanelShortScreenTest() : PlayFixture(HeadlessOptions{.device = "iphone4"}) {}
};

TEST_F(WinPanelShortScreenTest, PanelIsCompressedAboutItsBottomCentre) {
    ASSERT_FALSE(game().device.isTall);
    show("apple", 20);
    type("apple");
    headless().wait(1000 + 3000);
    auto panel = std::dynamic_pointer_cast<WinPanel>(screen().winGroup.lock());
    ASSERT_TRUE(panel);
    EXPECT_NEAR(panel->yScale, 0.98, 1e-9);
    // The bottom edge of the canvas stays where it is; the next-word button moves up slightly.
    const double centre = panel->nextButton.lock()->worldTransform().apply(0, 0).y;
    EXPECT_NEAR(568 - centre, 40 * 0.98, 1e-6);
}

}  // namespace
}  // namespace kb::test
