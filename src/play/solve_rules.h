#pragma once

// What a right answer and a successful share change for the player: the three stored
// positions, the level bonus, the cleared clue flags and the share reward, and what goes to the
// social network. The rules work on the store and the settings alone, so they run (and are
// tested) without a display; the screens only show what the rules decided.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/options.h"

namespace kb {

struct Game;
class PlayerStore;

// The solved puzzle, as the question screen knew it when it was built.
struct SolvedPuzzle {
    std::string category = "arcade";
    int number = 1;                   // the position solved, from 1
    int level = 1;                    // the position used for level bonuses
    int categoryLength = 0;           // puzzles in the category
    bool willRankUp = false;          // solving raises the rank: no level bonus then
    bool categoryIsComplete = false;  // this position's bonus was reached before
};

// How the rules reach the social network. Unset calls are skipped.
struct SolvePosts {
    bool loggedIn = false;
    std::function<void(int score)> postScore;
    std::function<void(const std::string& action, const std::string& parameter,
                       const std::string& objectUrl)>
        postStory;
    // Runs `fn` after `ms`, whatever screen is shown by then.
    std::function<void(double ms, std::function<void()> fn)> later;
};

// What solving changed.
struct SolveResult {
    int next = 1;                              // the position stored
    std::optional<LevelBonus> paidLevelBonus;  // the level bonus credited (silently), if any
    bool stored = true;  // false: the disk refused the change, it is kept in memory (logged)
};

// The right-answer rules. In one all-or-nothing change of `db` (so a crash can never leave
// progress without its bonus, or a bonus without its progress): raises the score and completed
// score (current language) and the shared bonus position to number + 1; at a level end whose
// bonus is still due (not complete before, no rank-up) credits that level's bonus silently;
// clears the flags "clue_<category>" and "extraclue_<category>". Then, when logged in, posts
// the score at once, the "solve" story after 100 ms and, on a rank-up, the "reach" story after
// 1000 ms with the rank the new position reaches.
// A null `db` stores nothing; the posts still go.
SolveResult solvePuzzle(PlayerStore* db, const Options& options, const SolvedPuzzle& puzzle,
                        const SolvePosts& posts);

// The social seams and the game's scheduler, for solvePuzzle().
SolvePosts solvePostsFor(Game& game);

// What the win panel offers to share: a newly reached rank, the progress, or nothing.
enum class ShareKind { none, rank, score };

// The kind's name in analytics events: "rank", "score", or "" for none.
std::string_view shareKindName(ShareKind kind);

// The reward of a successful share of `kind`: the rank reward for a rank, else the progress one.
int shareRewardAmount(const Options& options, ShareKind kind);

// Credits a share reward of `amount`, with the received popup: as reveals, or as coins when
// rewards are not paid in reveals. An amount below 1 credits nothing.
void payShareReward(PlayerStore& db, const Options& options, int amount);

}  // namespace kb
