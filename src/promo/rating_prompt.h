#pragma once

// The rating prompt: every n-th qualifying moment (start-up, a long suspension) asks the player
// to rate the game, with three answers: rate now, not now, never. Rate and never end the prompts
// for good. The count lives in "r.cfg" in the documents directory.

#include <memory>
#include <optional>
#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

// The counter in "r.cfg": its whole number, -1 meaning never again; 0 when the file is missing
// or holds anything else (a number out of range or below -1 included).
long long readRatingCounter(const Game& game);
// Replaces "r.cfg" with `counter` through the game's file writer (off the frame thread; the
// failure of such a write is only logged). False (logged) when, without a writer, the file
// could not be written at once.
bool writeRatingCounter(const Game& game, long long counter);

// Takes the player to the store's rating page: the events "rate_rateOpened" and
// "rate_rateOpened_<source>", then the store's rating link (options.rateLink). The platform
// offers no rating popup of its own here; where the store's app link cannot be opened (the
// desktop), the store's web page of the game opens instead (build setting "rateWebLinkIos" or
// "rateWebLinkAndroid").
void rateTheApp(Game& game, const std::string& source = "general");

// The reveals the prompt promises for rating: options.bonusActionsValues "rate" (3).
int ratingReward(const Game& game);
// Pays that reward once: unless the store flag "bonus_rate" (the hints menu's rating action's)
// is set, sets it and grants the reveals 1000 ms later with "ka_ching". So rating from the
// prompt and from the hints menu pays once in all. False when it was paid already.
bool payRatingReward(Game& game);

class RatingPrompt : public std::enable_shared_from_this<RatingPrompt> {
  public:
    explicit RatingPrompt(Game& game) : game_(game) {}
    // One qualifying moment: counts it and, at every `every`-th (10 when below 1), shows the
    // prompt unless one is open (it waits in the modal queue for what is open before it;
    // Escape and Return answer "not now"); rate now pays payRatingReward. The count is written at
    // once, except for the moment that opens the prompt, whose count is written by the answer.
    void offerRating(int every = 10);
    bool promptOpen() const { return promptOpen_; }

  private:
    void showPrompt(long long counter);
    void answer(const std::string& which, long long counter);

    Game& game_;
    bool promptOpen_ = false;
    NodeRef layer_;
};

// Children of the prompt's layer ("rateprompt") by name: "rateprompt.fade", "rateprompt.panel"
// holding "rateprompt.headline", "rateprompt.message" and the buttons "rateprompt.rate",
// "rateprompt.no" (not now), "rateprompt.never".

}  // namespace kb
