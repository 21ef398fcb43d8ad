/*
 * Turns a right answer into stored progress, bonuses and social posts. solvePuzzle works out the
 * following position, writes it together with any level bonus in one store batch, and then sends
 * or schedules the posts through the callbacks it was given. solvePostsFor builds those callbacks
 * for a running game, which keeps the rules themselves free of the stage. The share functions form
 * a second path, used after a share succeeds: they name the kind, look up its amount and credit
 * it.
 */
#include "play/solve_rules.h"

#include <limits>
#include <vector>

#include "core/game.h"
#include "core/seams.h"
#include "play/level_situation.h"
#include "play/rank_rules.h"
#include "storage/player_store.h"

namespace kb {

namespace {

// The next position, without wrapping at the top of the number range.
int nextPosition(int number) {
    // At the largest int the position stays where it is, because adding 1 would be signed
    // overflow, which C++ leaves undefined.
    return number < std::numeric_limits<int>::max() ? number + 1 : number;
}

std::string storyUrl(const Options& o, const std::string& object, const std::string& id) {
    return o.tables().storyObjectHost + "/apps/" + o.tables().fbAppNameSpace +
           "/index.php?o=" + object + "&i=" + id;
}

}  // namespace

SolveResult solvePuzzle(PlayerStore* store, const Options& options, const SolvedPuzzle& puzzle,
                        const SolvePosts& posts) {
    const std::string& category = puzzle.category;
    SolveResult result;
    result.next = nextPosition(puzzle.number);
    const int next = result.next;

    if (store) {
        PlayerStore& db = *store;
        // The lambda fills result.paidLevelBonus while the batch runs, so a bonus can be reported
        // even when stored comes back false.
        result.stored = db.batch([&] {
            db.updateScore(category, next);
            db.updateCompletedScore(category, next);
            // The level bonus is credited in the same step that moves the shared bonus
            // position past this level end, so leaving during the wave can never lose it.
            const auto bonusPosition = db.getBonusCompletedScore(category);
            // Read before the update below raises it. For level 12 a stored bonus position of 12
            // is still due, while 13 means the bonus was already passed, perhaps in another
            // language.
            const bool stillDue = !puzzle.categoryIsComplete &&
                                  bonusPosition <= puzzle.categoryLength &&
                                  bonusPosition <= puzzle.level;
            if (stillDue && !puzzle.willRankUp) {
                auto ends = options.tables().levels.find(category);
                // A category without an entry is treated as having an empty list of level ends.
                LevelSituation s = levelSituation(
                    ends != options.tables().levels.end() ? ends->second : std::vector<int>{},
                    puzzle.level);
                if (s.kind == LevelSituation::Kind::levelEnd) {
                    LevelBonus bonus = levelBonusFor(options, s.n);
                    // The true argument makes the credit silent; payShareReward leaves it out and
                    // so gets the popup.
                    if (bonus.reveals > 0) db.changeReveals(bonus.reveals, true);
                    if (bonus.bombs > 0) db.changeBombs(bonus.bombs, true);
                    if (bonus.coins > 0) db.changeCoins(bonus.coins, true);
                    result.paidLevelBonus = bonus;
                }
            }
            // Runs whether or not a bonus was credited, so a position solved with a rank-up also
            // moves the shared bonus position.
            db.updateBonusCompletedScore(category, next);
            db.lock("clue_" + category);
            db.lock("extraclue_" + category);
        });
    }

    if (posts.loggedIn) {
        if (posts.postScore) posts.postScore(next);
        // The stories report progress already stored: they go out even when the player leaves
        // the puzzle before they are due, so they belong to no screen.
        if (posts.later && posts.postStory) {
            // The delayed calls run after this function has returned, so they capture copies of
            // the callback and the URLs rather than references to the parameters.
            const auto postStory = posts.postStory;
            const std::string url = storyUrl(options, "question", std::to_string(puzzle.number));
            posts.later(100, [postStory, url] { postStory("solve", "question", url); });
            if (puzzle.willRankUp) {
                // The rank the stored position reaches, as the top bar shows it from now on.
                const int rank =
                    computeRankValues(options.tables().rankLevels, next, puzzle.categoryLength)
                        .currentRank;
                const std::string rankUrl = storyUrl(options, "rank", std::to_string(rank));
                // Scheduled 900 ms after the "solve" story, so the two arrive in that order.
                posts.later(1000, [postStory, rankUrl] { postStory("reach", "rank", rankUrl); });
            }
        }
    }
    return result;
}

// The log-in state is sampled once, here. The callbacks keep a plain pointer to the game, which
// therefore has to outlive them and the timers they start on the stage root.
SolvePosts solvePostsFor(Game& game) {
    Game* g = &game;
    SolvePosts posts;
    posts.loggedIn = fbIsLoggedIn(game);
    posts.postScore = [g](int score) { fbPostScore(*g, score); };
    posts.postStory = [g](const std::string& action, const std::string& parameter,
                          const std::string& objectUrl) {
        fbPostStory(*g, action, parameter, objectUrl);
    };
    posts.later = [g](double ms, std::function<void()> fn) {
        g->stage().root().after(ms, std::move(fn));
    };
    return posts;
}

std::string_view shareKindName(ShareKind kind) {
    switch (kind) {
        case ShareKind::rank:
            return "rank";
        case ShareKind::score:
            return "score";
        case ShareKind::none:
            break;
    }
    return "";
}

// ShareKind::none also yields the progress amount, so callers rule it out first.
int shareRewardAmount(const Options& options, ShareKind kind) {
    return kind == ShareKind::rank ? options.tables().fbShareRankBonusCoinsAmount
                                   : options.tables().fbShareLevelCoinsAmount;
}

void payShareReward(PlayerStore& db, const Options& options, int amount) {
    if (amount <= 0) return;
    if (options.tables().usesReveals)
        db.changeReveals(amount);
    else
        db.changeCoins(amount);
}

}  // namespace kb
