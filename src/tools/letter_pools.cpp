/*
 * Builds pools of filler letters by drawing without replacement from a weighted bag. A language
 * code selects a weight table, the table is expanded into one string per letter copy, the bag is
 * shuffled a varying number of times, and its first letters are joined into the answer. Clock and
 * shuffle come in through a replaceable source, so fixing both makes a sequence of calls
 * repeatable. The one state kept between calls is a counter that feeds the seed, so the same
 * request can give another pool when it is made again.
 */
#include "tools/letter_pools.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <utility>

#include "platform/log.h"

namespace kb {

namespace {

// The letters and weights of each language's filler bag. A weight of 0 keeps a letter listed
// (so the tables can be compared side by side) but never puts it in the bag.
const std::map<std::string_view, std::vector<LetterWeight>>& weightTables() {
    // Built on first use and kept for the rest of the program, which lets callers hold references
    // into it. The string views point at literals, so they stay valid too. Entry order matters: it
    // is the bag's starting order, so moving a row changes the pool that a given seed yields.
    static const std::map<std::string_view, std::vector<LetterWeight>> tables = {
        {"en", {{"a", 11}, {"b", 5}, {"c", 4}, {"d", 3}, {"e", 2}, {"f", 3},  {"g", 2},
                {"h", 7},  {"i", 6}, {"j", 1}, {"k", 1}, {"l", 3}, {"m", 4},  {"n", 2},
                {"o", 6},  {"p", 3}, {"q", 0}, {"r", 2}, {"s", 8}, {"t", 16}, {"u", 2},
                {"v", 1},  {"w", 6}, {"x", 0}, {"y", 2}, {"z", 0}}},
        {"fr", {{"a", 7}, {"b", 1}, {"c", 3}, {"d", 3}, {"e", 14}, {"f", 1}, {"g", 1}, {"h", 1},
                {"i", 7}, {"j", 1}, {"k", 1}, {"l", 5}, {"m", 3},  {"n", 7}, {"o", 5}, {"p", 3},
                {"q", 1}, {"r", 7}, {"s", 8}, {"t", 7}, {"u", 6},  {"v", 2}, {"w", 0}, {"x", 0},
                {"y", 1}, {"z", 0}, {"à", 1}, {"œ", 1}, {"ç", 1},  {"è", 2}, {"é", 2}, {"ê", 1}}},
        {"nl",
         {{"a", 7}, {"b", 2}, {"c", 1}, {"d", 6}, {"e", 18}, {"f", 1}, {"g", 3}, {"h", 3}, {"i", 7},
          {"j", 2}, {"k", 2}, {"l", 4}, {"m", 2}, {"n", 10}, {"o", 6}, {"p", 2}, {"q", 0}, {"r", 6},
          {"s", 4}, {"t", 7}, {"u", 2}, {"v", 3}, {"w", 2},  {"x", 0}, {"y", 0}, {"z", 1}}},
        {"pt", {{"a", 14}, {"b", 1}, {"c", 3}, {"d", 5}, {"e", 12}, {"f", 1}, {"g", 1},  {"h", 1},
                {"i", 6},  {"j", 1}, {"k", 0}, {"l", 3}, {"m", 5},  {"n", 5}, {"o", 10}, {"p", 3},
                {"q", 1},  {"r", 6}, {"s", 8}, {"t", 5}, {"u", 5},  {"v", 2}, {"w", 0},  {"x", 0},
                {"y", 0},  {"z", 1}, {"à", 1}, {"ê", 1}, {"ó", 1}}},
        {"it", {{"a", 12}, {"b", 1},  {"c", 5}, {"d", 4}, {"e", 12}, {"f", 1}, {"g", 2},
                {"h", 2},  {"i", 11}, {"j", 0}, {"k", 0}, {"l", 7},  {"m", 3}, {"n", 6},
                {"o", 9},  {"p", 3},  {"q", 0}, {"r", 6}, {"s", 5},  {"t", 6}, {"u", 3},
                {"v", 2},  {"w", 0},  {"x", 0}, {"y", 0}, {"z", 1},  {"à", 2}, {"è", 1}}},
        {"es", {{"a", 12}, {"b", 1}, {"c", 5}, {"d", 6}, {"e", 14}, {"f", 1}, {"g", 1},
                {"h", 1},  {"i", 6}, {"j", 1}, {"k", 0}, {"l", 5},  {"m", 3}, {"n", 7},
                {"o", 9},  {"p", 3}, {"q", 1}, {"r", 7}, {"s", 8},  {"t", 5}, {"u", 4},
                {"v", 1},  {"w", 0}, {"x", 0}, {"y", 1}, {"z", 0},  {"ñ", 1}}},
        {"de", {{"a", 7}, {"b", 2}, {"c", 3}, {"d", 5}, {"e", 17}, {"f", 2}, {"g", 3}, {"h", 5},
                {"i", 8}, {"j", 0}, {"k", 1}, {"l", 4}, {"m", 3},  {"n", 9}, {"o", 3}, {"p", 1},
                {"q", 0}, {"r", 7}, {"s", 7}, {"t", 6}, {"u", 4},  {"v", 1}, {"w", 2}, {"x", 0},
                {"y", 0}, {"z", 1}, {"ö", 1}, {"ä", 1}, {"ü", 1}}},
        {"da", {{"a", 6}, {"b", 1}, {"c", 1}, {"d", 7}, {"e", 16}, {"f", 2}, {"g", 5}, {"h", 3},
                {"i", 6}, {"j", 1}, {"k", 3}, {"l", 5}, {"m", 3},  {"n", 7}, {"o", 4}, {"p", 1},
                {"q", 0}, {"r", 8}, {"s", 5}, {"t", 7}, {"u", 2},  {"v", 3}, {"w", 0}, {"x", 0},
                {"y", 0}, {"z", 0}, {"å", 1}, {"æ", 1}, {"ø", 1}}},
        {"no", {{"a", 6}, {"b", 1}, {"c", 1}, {"d", 5}, {"e", 16}, {"f", 2}, {"g", 4}, {"h", 2},
                {"i", 6}, {"j", 1}, {"k", 4}, {"l", 5}, {"m", 3},  {"n", 8}, {"o", 5}, {"p", 2},
                {"q", 0}, {"r", 8}, {"s", 5}, {"t", 8}, {"u", 2},  {"v", 3}, {"w", 0}, {"x", 0},
                {"y", 1}, {"z", 0}, {"å", 1}, {"æ", 1}, {"ø", 1}}},
        {"sv", {{"a", 10}, {"b", 1}, {"c", 2}, {"d", 5}, {"e", 10}, {"f", 2}, {"g", 4}, {"h", 3},
                {"i", 5},  {"j", 1}, {"k", 3}, {"l", 5}, {"m", 4},  {"n", 8}, {"o", 4}, {"p", 2},
                {"q", 0},  {"r", 8}, {"s", 5}, {"t", 9}, {"u", 2},  {"v", 3}, {"w", 0}, {"x", 0},
                {"y", 0},  {"z", 0}, {"ö", 2}, {"ä", 2}, {"å", 2}}},
    };
    return tables;
}

}  // namespace

const std::vector<LetterWeight>& letterWeights(std::string_view language) {
    // Static because a reference to it is returned; a local list would be gone by the time the
    // caller read it. Codes match exactly, so "EN" ends here as well.
    static const std::vector<LetterWeight> none;
    const auto& tables = weightTables();
    const auto found = tables.find(language);
    return found == tables.end() ? none : found->second;
}

int bagSize(std::string_view language) {
    int size = 0;
    // The English weights add up to 100 and the French ones to 103, so a weight is close to a
    // percentage but need not be one. Callers also use a result of 0 to recognise a language
    // without a table.
    for (const LetterWeight& entry : letterWeights(language)) size += entry.weight;
    return size;
}

std::vector<std::string> fillBag(std::string_view language) {
    std::vector<std::string> bag;
    // The sum of the weights is exactly the number of strings added below, so the bag is allocated
    // once.
    bag.reserve(static_cast<std::size_t>(bagSize(language)));
    for (const LetterWeight& entry : letterWeights(language)) {
        // Each copy is a whole string, not a char, because an accented letter takes two bytes that
        // shuffling must not separate. English starts with eleven "a" and then five "b"; a weight
        // of 0 adds nothing.
        for (int copy = 0; copy < entry.weight; ++copy) bag.emplace_back(entry.letter);
    }
    return bag;
}

void shuffleBag(std::vector<std::string>& bag, std::uint32_t seed) {
    // The generator's raw output with a modulo rather than a std distribution, so the same seed
    // gives the same permutation with every standard library.
    std::mt19937 random(seed);
    // The part from i onwards is final. Stopping at 1 leaves bags of zero or one letter untouched
    // and keeps the modulo below from dividing by zero.
    for (std::size_t i = bag.size(); i > 1; --i) {
        // j may equal i - 1, which leaves the letter in place. With three letters, i = 3 picks
        // from indexes 0 to 2 and i = 2 from 0 to 1.
        const std::size_t j = random() % i;
        std::swap(bag[i - 1], bag[j]);
    }
}

LetterPoolSource systemLetterPoolSource() {
    LetterPoolSource source;
    source.nowSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    source.shuffle = shuffleBag;
    return source;
}

LetterPools::LetterPools(LetterPoolSource source) : source_(std::move(source)) {
    const LetterPoolSource fallback = systemLetterPoolSource();
    // Each function is replaced on its own, so a test can fix the clock and keep the standard
    // shuffle. Calling an empty std::function would throw, so both must be set before the first
    // pool is made.
    if (!source_.nowSeconds) source_.nowSeconds = fallback.nowSeconds;
    if (!source_.shuffle) source_.shuffle = fallback.shuffle;
}

std::string LetterPools::getRandomLetters(int count, std::string_view language) {
    std::vector<std::string> bag = fillBag(language);
    // Both refusals come before the counter moves, so a rejected request does not change the pools
    // that later calls produce.
    if (bag.empty()) {
        logLine("letter pools: no letter weights for language \"" + std::string(language) + "\"");
        return {};
    }
    if (count < 1) {
        logLine("letter pools: asked for " + std::to_string(count) + " letters, answering none");
        return {};
    }

    // Each call seeds from a different product even within one second, so the number of
    // shuffles varies from pool to pool.
    ++callCounter_;
    // Read once per call, so both seeds below come from the same second even if the clock ticks
    // during the shuffling.
    const std::int64_t now = source_.nowSeconds();
    // The counter starts at 1 and is raised first, so at second 1000 the first call seeds with
    // 2000 and the next with 3000. The product is taken in unsigned 64-bit arithmetic, where
    // overflow wraps, and then cut to its low 32 bits.
    const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) * callCounter_);
    std::mt19937 random(seed);
    // The remainder is 0 to 19, giving 1 to 20 rounds; the added 1 ensures that the bag is not
    // returned in table order for want of a shuffle.
    const std::uint32_t shuffles = 1 + random() % 20;

    // The shuffle reseeds itself from the clock, so within one second every shuffle applies the
    // same permutation; only the number of shuffles tells pools of that second apart.
    const auto shuffleSeed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now));
    for (std::uint32_t round = 0; round < shuffles; ++round) source_.shuffle(bag, shuffleSeed);

    std::string pool;
    // The cast relies on count being at least 1, as checked above. Asking for 500 English letters
    // gives the whole bag of 100. The limit counts letters, so the result can have more bytes than
    // count when accented letters are drawn.
    const std::size_t take = std::min(bag.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < take; ++i) pool += bag[i];
    return pool;
}

}  // namespace kb
