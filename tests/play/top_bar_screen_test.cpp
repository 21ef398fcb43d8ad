#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/lang.h"
#include "frame/startup.h"
#include "menus/menu_test_support.h"
#include "menus/settings_menu.h"
#include "play/rank_bar.h"
#include "play/top_bar.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::tapNamed;
using test::textOf;

// A game on the main menu with the stored position set before play starts.
struct BarFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }  // past the launch splash
    // The bar shows stored progress as of its build (a rebuild or a rank update changes it).
    void playFrom(long long score) {
        game.db->updateScore("arcade", score, true);
        gameMain(game);
        tapNamed(g, "mainmenu.play");
        g.wait(600);
    }
    std::string rankCaption(int rank) {
        return makeUppercase(game.lang->get("bar_rank_" + std::to_string(rank)));
    }
    double fill() { return findShown(g, "rankbar.fill")->xScale; }
};

TEST_F(BarFixture, FreshProgressShowsRankZeroAtElevenPercent) {
    playFrom(1);
    TopBar* bar = topBar(game);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentMode(), SlideType::quiz);
    EXPECT_EQ(textOf(findShown(g, "rankbar.rankname")), rankCaption(0));
    EXPECT_EQ(textOf(findShown(g, "rankbar.objectno")), "1");
    EXPECT_EQ(textOf(findShown(g, "rankbar.level")),
              makeUppercase(game.lang->get("bar_level") + "  1"));
    EXPECT_NEAR(fill(), 0.11, 1e-9);
    // Slid out below the bar.
    EXPECT_DOUBLE_EQ(bar->rankBar()->y, RankBar::kShownTop);
    EXPECT_DOUBLE_EQ(bar->rankBar()->alpha, 1.0);
}

TEST_F(BarFixture, WinningAtNineShowsTheNewRankOnTheBar) {
    playFrom(9);
    EXPECT_EQ(topBar(game)->rankValues().levelsNeeded, 1);
    EXPECT_NEAR(fill(), 1.0, 1e-9);

    game.db->updateScore("arcade", 10);
    updateRankBar(game);
    // The captions change one after the other; the rank name first, at 200 ms.
    g.wait(190);
    EXPECT_EQ(textOf(findShown(g, "rankbar.rankname")), rankCaption(0));
    g.wait(20);
    EXPECT_EQ(textOf(findShown(g, "rankbar.rankname")), rankCaption(1));
    EXPECT_EQ(textOf(findShown(g, "rankbar.objectno")), "9");
    g.wait(1400);
    EXPECT_EQ(textOf(findShown(g, "rankbar.objectno")), "10");
    EXPECT_EQ(textOf(findShown(g, "rankbar.level")),
              makeUppercase(game.lang->get("bar_level") + "  1"));
    EXPECT_NEAR(fill(), 0.10, 1e-6);
    EXPECT_EQ(topBar(game)->rankValues().currentRank, 1);
    EXPECT_EQ(topBar(game)->rankValues().levelsNeeded, 10);
    // Exactly one caption of each kind, the old ones gone.
    EXPECT_EQ(test::countNamed(game.stage().root(), "rankbar.rankname"), 1);
}

// The lowest canvas row (in points) down to which the top bar's picture is opaque at canvas
// x, as drawn across the 320-point-wide bar 80 points high.
double barOpaqueBottom(double x) {
    SDL_Surface* loaded =
        IMG_Load((std::string(KELLABY_ASSETS_DIR) + "/images/bar_plate.png").c_str());
    if (!loaded) return -1;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!s) return -1;
    const int px = std::clamp(static_cast<int>(x / 320 * s->w), 0, s->w - 1);
    int row = 0;
    for (int y = 0; y < s->h; ++y)
        if ((static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + px] >> 24) == 255)
            row = y + 1;
    const double bottom = row * 80.0 / s->h;
    SDL_FreeSurface(s);
    return bottom;
}

TEST_F(BarFixture, EveryRankNameWithAnAccentedCapitalShowsItBelowTheBarPicture) {
    // Every rank name of these languages whose capitals carry an accent.
    const std::pair<const char*, std::vector<int>> languages[] = {
        {"de", {1, 4, 6, 10}},
        {"fr", {1, 4, 7, 8, 9, 12, 16, 18, 20}},
        {"sv", {1, 2, 3, 6, 7, 8, 11, 13, 16}},
    };
    for (const auto& [language, ranks] : languages) {
        game.lang->set(game, language);
        playFrom(1);
        for (int rank : ranks) {
            SCOPED_TRACE(std::string(language) + " rank " + std::to_string(rank));
            game.db->updateScore("arcade", game.options.tables().rankLevels.at(rank));
            updateRankBar(game);
            g.wait(1700);
            Node* name = findShown(g, "rankbar.rankname");
            ASSERT_NE(name, nullptr);
            ASSERT_EQ(textOf(name), rankCaption(rank));
            // The text's box, accents on capitals at its top, begins where the bar's
            // picture lets it be seen.
            const Rect r = name->contentBounds();
            EXPECT_GE(r.y, barOpaqueBottom(r.x + r.w / 2));
            EXPECT_LE(r.y + r.h, RankBar::kShownTop + 44) << "inside the rank bar's plate";
        }
        ASSERT_TRUE(tapNamed(g, "topbar.back"));
        g.wait(700);
    }
}

// The canvas as drawn now, decoded, in ARGB pixels; null when it cannot be read back.
struct Shot {
    SDL_Surface* s = nullptr;
    double scale = 1;  // pixels a canvas point
    ~Shot() { SDL_FreeSurface(s); }
    Uint32 at(int x, int y) const {
        return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    }
};
std::unique_ptr<Shot> shoot(HeadlessGame& g) {
    const std::optional<std::string> png = g.runtime().screenshotPng();
    if (!png) return nullptr;
    SDL_Surface* loaded =
        IMG_Load_RW(SDL_RWFromConstMem(png->data(), static_cast<int>(png->size())), 1);
    if (!loaded) return nullptr;
    auto shot = std::make_unique<Shot>();
    shot->s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!shot->s) return nullptr;
    shot->scale = shot->s->w / 320.0;
    return shot;
}

// Drawn, not measured: the caption is shot with its accents, without them and empty. The
// letters without accents begin at some row of the caption's box; above that row only the
// accents differ between the first two shots, so a bar picture drawn over the box's top (the
// accents lost) leaves those rows alike.
TEST_F(BarFixture, RankNamesShowTheirAccentsOnCapitalsInTheDrawnBar) {
    struct Case {
        int rank;
        const char* plain;  // the caption with its accents taken off
    };
    game.lang->set(game, "fr");
    playFrom(1);
    for (const Case& c : {Case{1, "DEBUTANT"}, Case{4, "ELEVE"}, Case{12, "LETTRE"}}) {
        game.db->updateScore("arcade", game.options.tables().rankLevels.at(c.rank));
        updateRankBar(game);
        g.wait(1700);
        auto* name = dynamic_cast<TextNode*>(findShown(g, "rankbar.rankname"));
        ASSERT_NE(name, nullptr);
        const std::string accented = name->text();
        SCOPED_TRACE(accented);
        ASSERT_EQ(accented, rankCaption(c.rank));
        const auto withAccents = shoot(g);
        name->setText(c.plain);
        const auto plain = shoot(g);
        name->setText("");
        const auto empty = shoot(g);
        name->setText(accented);
        ASSERT_TRUE(withAccents && plain && empty);

        // The caption's columns, from its box; the rows from the top of the screen down to
        // the bottom of the rank bar's plate.
        const Rect box = name->contentBounds();
        const double k = plain->scale;
        const int x0 = static_cast<int>(box.x * k), x1 = static_cast<int>((box.x + box.w) * k);
        const int y1 = static_cast<int>((RankBar::kShownTop + 44) * k);
        int lettersTop = -1;
        for (int y = 0; y < y1 && lettersTop < 0; ++y)
            for (int x = x0; x < x1; ++x)
                if (plain->at(x, y) != empty->at(x, y)) {
                    lettersTop = y;
                    break;
                }
        ASSERT_GT(lettersTop, 0) << "the plain caption is not drawn";
        int accentPixels = 0;
        for (int y = 0; y < lettersTop; ++y)
            for (int x = x0; x < x1; ++x) accentPixels += withAccents->at(x, y) != plain->at(x, y);
        // One accent here covers about 10 square points; one drawn under the bar's picture
        // leaves a sliver of one or two.
        EXPECT_GE(accentPixels, 6 * k * k) << "letters from row " << lettersTop;
    }
}

TEST_F(BarFixture, MeterTogglesTheStatusBoxWhichAlsoClosesByItself) {
    playFrom(57);
    ASSERT_TRUE(tapNamed(g, "rankbar.meterarea"));
    g.wait(700);
    RankBar* rb = topBar(game)->rankBar();
    EXPECT_TRUE(rb->statusIsShown());
    // A second tap within the five seconds closes it.
    tapNamed(g, "rankbar.meterarea");
    EXPECT_FALSE(rb->statusIsShown());
    g.wait(250);
    EXPECT_EQ(findShown(g, "rankbar.status"), nullptr);
    // Opens again once gone, and closes itself after 5 s plus its 600 ms fade.
    tapNamed(g, "rankbar.meterarea");
    EXPECT_TRUE(rb->statusIsShown());
    g.wait(4990);
    EXPECT_TRUE(rb->statusIsShown());
    g.wait(20);
    EXPECT_FALSE(rb->statusIsShown());
    g.wait(650);
    EXPECT_EQ(findShown(g, "rankbar.status"), nullptr);
}

TEST_F(BarFixture, StatusTextFillsEveryPlaceholderAndLeavesPlainTextAlone) {
    playFrom(57);
    auto& table = game.lang->languages[game.language];
    const std::pair<std::string, std::string> cases[] = {
        {"XQUESTIONSX/XQUESTIONSTOTALX XRANKX XLEVELX/XLEVELSTOTALX XLEVELSLEFTX",
         "57/199 " + game.lang->get("bar_rank_5") + " 8/10 3"},
        {"Nothing to fill", "Nothing to fill"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        table["bar_status"] = text;
        RankBar* rb = topBar(game)->rankBar();
        rb->showStatusBox();
        std::string all;
        std::vector<Node*> stack{findShown(g, "rankbar.status")};
        ASSERT_NE(stack.back(), nullptr);
        std::set<std::string> lines;
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (auto* t = dynamic_cast<TextNode*>(n)) lines.insert(t->text());
            for (auto& c : n->children()) stack.push_back(c.get());
        }
        for (const auto& l : lines) all += l;
        // Rows carry two spaces at both ends; compare the words.
        std::string squeezed;
        for (char c : all)
            if (c != ' ') squeezed += c;
        std::string want;
        for (char c : shown)
            if (c != ' ') want += c;
        EXPECT_EQ(squeezed, want);
        rb->hideStatusBox(0);
        g.wait(20);
    }
}

// Solving the last puzzle moves the stored position past the end; the bar goes on naming the
// last puzzle (caption and status box), while rank and meter follow the stored position.
TEST_F(BarFixture, AfterTheLastPuzzleTheBarShowsTheLastPuzzlesNumber) {
    playFrom(199);
    EXPECT_EQ(textOf(findShown(g, "rankbar.objectno")), "199");
    game.db->updateScore("arcade", 200);
    updateRankBar(game);
    g.wait(1600);
    EXPECT_EQ(textOf(findShown(g, "rankbar.objectno")), "199");
    EXPECT_EQ(textOf(findShown(g, "rankbar.rankname")), rankCaption(12));
    EXPECT_EQ(topBar(game)->rankValues().currentRank, 12);

    // Coming back to the finished category shows the same.
    game.lang->languages[game.language]["bar_status"] = "XQUESTIONSX/XQUESTIONSTOTALX";
    playFrom(200);
    EXPECT_EQ(textOf(findShown(g, "rankbar.objectno")), "199");
    topBar(game)->rankBar()->showStatusBox();
    Node* status = findShown(g, "rankbar.status");
    ASSERT_NE(status, nullptr);
    bool named = false;
    std::vector<Node*> stack{status};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (auto* t = dynamic_cast<TextNode*>(n))
            named = named || t->text().find("199/199") != std::string::npos;
        for (auto& c : n->children()) stack.push_back(c.get());
    }
    EXPECT_TRUE(named) << "the status box names puzzle 199 of 199";
}

TEST_F(BarFixture, CloseButtonTakesTheLeftPlaceAndGivesBackTheModesButton) {
    auto shown = [&](const char* n) {
        Node* b = findShown(g, n);
        return b && b->isVisible;
    };
    EXPECT_TRUE(shown("topbar.trophy"));
    EXPECT_FALSE(shown("topbar.back"));
    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    EXPECT_TRUE(shown("topbar.close"));
    EXPECT_FALSE(shown("topbar.trophy"));
    tapNamed(g, "topbar.close");
    g.wait(50);
    EXPECT_FALSE(game.options.infoShown);
    EXPECT_EQ(findShown(g, "settingsmenu"), nullptr);
    EXPECT_TRUE(shown("topbar.trophy"));
    EXPECT_FALSE(shown("topbar.close"));

    // On the category view the back icon comes back instead.
    playFrom(1);
    createSettingsMenu(game, true);
    EXPECT_TRUE(shown("topbar.close"));
    EXPECT_FALSE(shown("topbar.back"));
    tapNamed(g, "topbar.close");
    EXPECT_TRUE(shown("topbar.back"));
    EXPECT_FALSE(shown("topbar.trophy"));
}

TEST_F(BarFixture, CloseButtonClosesTheHintsMenuWhichBlocksTheOtherOverlays) {
    // A stand-in for the hints menu, following the same protocol.
    auto alert = std::make_shared<Overlay>();
    alert->name = "fakehints";
    game.pg.lock()->insert(alert);
    std::weak_ptr<Overlay> ref = alert;
    alert->close = [ref, this] {
        if (auto a = ref.lock()) a->removeSelf();
        releaseCoinsAlertOverlay(game);
    };
    ASSERT_TRUE(openCoinsAlertOverlay(game, alert));
    EXPECT_EQ(coinsAlert(game), alert);
    EXPECT_FALSE(openCoinsAlertOverlay(game, std::make_shared<Overlay>()));
    createSettingsMenu(game, false);
    EXPECT_EQ(findShown(g, "settingsmenu"), nullptr);

    tapNamed(g, "topbar.close");
    EXPECT_TRUE(alert->isRemoved());
    EXPECT_FALSE(game.options.coinsAlertShown);
    EXPECT_EQ(coinsAlert(game), nullptr);
    EXPECT_TRUE(findShown(g, "topbar.trophy")->isVisible);
}

TEST_F(BarFixture, BarButtonsPlayTheButtonSoundAndBackActsOnlyInPlay) {
    TopBar* bar = topBar(game);
    const size_t mark = g.sounds().played().size();
    EXPECT_FALSE(bar->pressButton("back"));  // hidden on the main menu
    EXPECT_TRUE(test::soundsSince(g, mark).empty());
    tapNamed(g, "topbar.shop");
    EXPECT_EQ(test::soundsSince(g, mark), std::vector<std::string>{"sound/pop_effect.mp3"});
}

TEST_F(BarFixture, LogoFallsBackToEnglishForALanguageWithoutOne) {
    TopBar* bar = topBar(game);
    EXPECT_EQ(findShown(g, "topbar.logo")->imagePath, "images/bar_logo_en.png");
    game.language = "xx";
    bar->createLogo();
    EXPECT_EQ(findShown(g, "topbar.logo")->imagePath, "images/bar_logo_en.png");
    game.language = "sv";
    bar->createLogo();
    EXPECT_EQ(findShown(g, "topbar.logo")->imagePath, "images/bar_logo_sv.png");
    EXPECT_EQ(test::countNamed(game.stage().root(), "topbar.logo"), 1);
}

TEST(TopBarShapeTest, ScreensThatAreNotTallStretchTheBar) {
    for (const char* device : {"iphone5", "iphone4"}) {
        SCOPED_TRACE(device);
        test::HeadlessOptions o;
        o.device = device;
        HeadlessGame g(o);
        auto bar = g.game().mg.bar.lock();
        ASSERT_TRUE(bar);
        const double want = g.game().device.isTall ? 1.0 : 568.0 / 480.0;
        EXPECT_DOUBLE_EQ(bar->yScale, want);
    }
}

TEST_F(BarFixture, TapsOnTheBarNeverReachTheScreenBelow) {
    playFrom(1);
    // Under the bar's middle, away from its buttons, lies the photo area of the puzzle.
    auto hits = game.stage().hitTest(160, 20);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front()->name, "topbar.touchplate");
}

}  // namespace
}  // namespace kb
