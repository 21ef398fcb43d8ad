#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

// One letter of a language's filler bag and how many copies of it go in.
struct LetterWeight {
    std::string_view letter;  // one lower-case letter, UTF-8 (accented letters are two bytes)
    int weight;
};

// Answers the weight table of a language code ("en", "fr", "nl", "pt", "it", "es", "de", "da",
// "no", "sv"); an empty list for any other code. The tables are static and never freed.
const std::vector<LetterWeight>& letterWeights(std::string_view language);

// Answers the number of letters in a language's bag (the sum of its weights); 0 without a table.
int bagSize(std::string_view language);

// Answers a new bag: every letter of the language repeated as often as its weight, in table
// order; empty without a table.
std::vector<std::string> fillBag(std::string_view language);

// Shuffles the bag in place with Fisher-Yates after reseeding its own generator from seed, so the
// same seed always gives the same permutation.
void shuffleBag(std::vector<std::string>& bag, std::uint32_t seed);

// What the pool generator reads from the outside world; both can be replaced so a run is
// repeatable in tests and when the shipped pools are made.
struct LetterPoolSource {
    // Answers the current time in whole seconds.
    std::function<std::int64_t()> nowSeconds;
    // Shuffles the bag; the game's own shuffle reseeds from the clock on every call.
    std::function<void(std::vector<std::string>&, std::uint32_t seed)> shuffle;
};

// Answers the source the game uses: the system clock and shuffleBag seeded with it.
LetterPoolSource systemLetterPoolSource();

// Makes the filler letters of puzzles. Holds the call counter of one run of the tools.
class LetterPools {
  public:
    // Uses the given source; a source with an empty function falls back to the system one.
    explicit LetterPools(LetterPoolSource source = systemLetterPoolSource());

    // Answers count letters (UTF-8, joined) drawn from the language's weighted bag, at most the
    // whole bag; an empty text and a log line for a language without a table or a count below 1.
    std::string getRandomLetters(int count = 20, std::string_view language = "en");

  private:
    LetterPoolSource source_;
    std::uint64_t callCounter_ = 1;
};

}  // namespace kb
