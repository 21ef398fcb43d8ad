#include <gtest/gtest.h>

#include <string>

#include "helpers/headless_game.h"
#include "helpers/tiny_content.h"
#include "storage/log_capture.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::TempDir;

// A damaged catalogue once opened an empty category as "completed", and one tap on its restart
// wrote position 1 over the player's real position. Now the start stops before any screen, so
// the taps that did it find nothing, and the stored position stays.
TEST(BrokenContent, StartStopsBeforeAnyScreenAndKeepsTheStoredPosition) {
    const std::string master = test::tinyContent()["catalogue.json"];
    const std::vector<std::pair<std::string, std::optional<std::string>>> damage = {
        {"catalogue.json", master.substr(0, master.size() / 3)},
        {"words_en.json", std::nullopt},
    };
    for (const auto& [file, contents] : damage) {
        SCOPED_TRACE(file);
        TempDir docs;
        {
            HeadlessGame first({.releaseBuild = true}, &docs.path());
            first.game().db->updateScore("arcade", 7);
        }
        TempDir assets;
        test::writeAssetFolder(assets.path(), test::withChange(file, contents));
        HeadlessGame second({.releaseBuild = true, .start = false}, &docs.path());
        Game& game = second.game();
        game.paths.assets = assets.path();
        testing::LogCapture log;
        std::string error;
        EXPECT_FALSE(startGame(game, &error));
        EXPECT_NE(error.find("content/" + file), std::string::npos) << error;
        EXPECT_TRUE(game.mg.main.expired());
        EXPECT_TRUE(game.mg.cat.expired());
        // The play button, then where the completed panel's restart button would lie.
        second.wait(1000);
        second.tap(160, 100);
        second.wait(1000);
        second.tap(160, 548);
        second.wait(1000);
        EXPECT_EQ(game.db->getScore("arcade"), 7);
    }
}

}  // namespace
}  // namespace kb
