#include "frame/bench_scene.h"

#include "core/game.h"
#include "frame/script_runner.h"
#include "storage/player_store.h"
#include "toolkit/sparkles.h"

namespace kb {

void openBenchQuestion(Game& game) {
    // The real question screen of the first puzzle, reached as a player reaches it: the play
    // button of the main menu. The first-play tutorial is marked seen, so the screen itself
    // is measured rather than the slides over it.
    if (game.db) game.db->unlock("first_play");
    // Nor may the rating prompt come over it: start-up offers it at every seventh launch, and
    // benchmark runs counted as launches would bring it up in one run of seven and then, as
    // nobody answers it, in every run after, drawing a different screen. Nor do they count.
    game.features.offerRating = [](Game&, int) {};
    // The launch splash would swallow the tap; the benchmark does not wait for it, nor for
    // the frame step's next release of the pictures no screen shows (its launch image), which
    // a player's first tap always comes after.
    if (auto splash = game.splash.lock()) splash->removeSelf();
    game.res().releaseUnusedPictures(game.stage().root());
    game.stage().touch(TouchPhase::Began, 0, 160, 100);
    game.stage().touch(TouchPhase::Ended, 0, 160, 100);
}

void buildBenchScene(Game& game) {
    openBenchQuestion(game);
    // A field of twinkling sparks over the photos keeps every frame different.
    NodePtr sparks = createSparkleGroup(game, SparkleGroupOptions{300, 200, 60, 300});
    sparks->name = "benchsparkles";
    sparks->x = 160, sparks->y = 240;
    game.stage().root().insert(sparks);
}

}  // namespace kb
