/*
 * Tests the per-language letter bags and the pools drawn from them, using GoogleTest. The weight
 * tables and bag sizes are checked first, then the draws made through LetterPools, and last the
 * shuffle on its own. Draws take their time and shuffle from a FakeSource, so a test decides what
 * second it is and can see each seed that was used. Results come back as UTF-8 strings, which is
 * why lengths are compared after splitting into characters and not in bytes.
 */
#include "tools/letter_pools.h"

#include <gtest/gtest.h>

#include <utf8proc.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/log.h"

namespace kb {
namespace {

// Splits UTF-8 text into its characters, so two-byte letters count once.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t at = 0;
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    while (at < size) {
        utf8proc_int32_t codepoint = 0;
        // Returns the byte length of the next character, for example 2 for "ø", or a negative
        // error code. Stopping on zero or less also keeps the loop from spinning, since the offset
        // would not move forward.
        const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &codepoint);
        if (length <= 0) {
            ADD_FAILURE() << "invalid UTF-8 in \"" << text << "\"";
            return out;
        }
        out.emplace_back(
            text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length)));
        at += length;
    }
    return out;
}

// A clock that moves one second per reading, and a shuffle that records how it was seeded.
struct FakeSource {
    std::int64_t now = 1'700'000'000;
    std::vector<std::uint32_t> shuffleSeeds;

    // The callbacks capture this, so the FakeSource must stay in place and outlive the LetterPools
    // built from it. Tests declare it first, which means it is destroyed last.
    LetterPoolSource source() {
        LetterPoolSource s;
        s.nowSeconds = [this] { return now; };
        s.shuffle = [this](std::vector<std::string>& bag, std::uint32_t seed) {
            // The seed is noted before the real shuffleBag runs, so draws still get the genuine
            // ordering.
            shuffleSeeds.push_back(seed);
            shuffleBag(bag, seed);
        };
        return s;
    }
};

TEST(LetterPools, BagSizesMatchTheWeightTables) {
    // Each size is the sum of that language's weights, so changing a weight means changing the
    // total here too.
    const std::map<std::string, int> expected = {{"en", 100}, {"fr", 103}, {"nl", 101}, {"pt", 102},
                                                 {"it", 104}, {"es", 103}, {"de", 104}, {"da", 99},
                                                 {"no", 101}, {"sv", 102}};
    for (const auto& [language, size] : expected) {
        EXPECT_EQ(bagSize(language), size) << language;
        EXPECT_EQ(fillBag(language).size(), static_cast<std::size_t>(size)) << language;
    }
}

TEST(LetterPools, TablesHoldEachLanguagesAccentedLetters) {
    struct Case {
        std::string language;
        std::string letter;
        int weight;
    };
    const std::vector<Case> cases = {
        {"fr", "œ", 1},  {"fr", "è", 2}, {"de", "ü", 1},  {"sv", "ä", 2}, {"sv", "å", 2},
        {"da", "æ", 1},  {"no", "ø", 1}, {"es", "ñ", 1},  {"pt", "ó", 1}, {"it", "à", 2},
        {"en", "t", 16}, {"en", "e", 2}, {"nl", "e", 18}, {"de", "j", 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 tells a missing letter from one listed with weight 0, as "j" is for
        // German.
        int found = -1;
        for (const LetterWeight& entry : letterWeights(c.language)) {
            if (entry.letter == c.letter) found = entry.weight;
        }
        EXPECT_EQ(found, c.weight) << c.language << " " << c.letter;
    }
    // Letters that belong to another language stay out of the table entirely.
    for (const LetterWeight& entry : letterWeights("de")) EXPECT_NE(entry.letter, "å");
}

TEST(LetterPools, EnglishPoolIsTwentyLettersWithinTheBag) {
    FakeSource fake;
    LetterPools pools(fake.source());
    for (int run = 0; run < 200; ++run) {
        // Moving the clock gives each run a new seed, so the limits are tried on 200 differently
        // seeded draws.
        fake.now += 1;
        const std::string pool = pools.getRandomLetters();
        const std::vector<std::string> letters = characters(pool);
        ASSERT_EQ(letters.size(), 20u) << pool;
        std::map<std::string, int> seen;
        for (const std::string& letter : letters) ++seen[letter];
        EXPECT_LE(seen["j"], 1) << pool;
        EXPECT_LE(seen["k"], 1) << pool;
        EXPECT_EQ(seen["q"] + seen["x"] + seen["z"], 0) << pool;
        for (const std::string& letter : letters) {
            // The one-byte check has to come first, because letter[0] would otherwise be just the
            // lead byte of a longer character.
            ASSERT_EQ(letter.size(), 1u) << pool;
            EXPECT_TRUE(letter[0] >= 'a' && letter[0] <= 'z') << pool;
        }
    }
}

TEST(LetterPools, EveryLetterComesFromTheLanguagesBagAsOftenAsItsWeight) {
    for (const std::string language : {"fr", "de", "sv", "da", "no", "nl"}) {
        FakeSource fake;
        LetterPools pools(fake.source());
        // Asking for the whole bag makes the outcome independent of the shuffle: all 103 French
        // letters must come out, so each count has to equal its weight.
        const std::vector<std::string> letters =
            characters(pools.getRandomLetters(bagSize(language), language));
        ASSERT_EQ(letters.size(), static_cast<std::size_t>(bagSize(language))) << language;
        std::map<std::string, int> seen;
        for (const std::string& letter : letters) ++seen[letter];
        for (const LetterWeight& entry : letterWeights(language)) {
            EXPECT_EQ(seen[std::string(entry.letter)], entry.weight)
                << language << " " << entry.letter;
        }
    }
}

TEST(LetterPools, CountIsHonouredAndCappedAtTheBag) {
    FakeSource fake;
    LetterPools pools(fake.source());
    EXPECT_EQ(characters(pools.getRandomLetters(5, "sv")).size(), 5u);
    // A request for 1000 gets the 99 letters the Danish bag holds.
    EXPECT_EQ(characters(pools.getRandomLetters(1000, "da")).size(), 99u);
    EXPECT_EQ(pools.getRandomLetters(0, "en"), "");
    EXPECT_EQ(pools.getRandomLetters(-3, "en"), "");
}

TEST(LetterPools, UnknownLanguageAnswersEmptyAndLogs) {
    std::vector<std::string> logged;
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    FakeSource fake;
    LetterPools pools(fake.source());
    EXPECT_EQ(pools.getRandomLetters(20, "xx"), "");
    EXPECT_EQ(pools.getRandomLetters(20, ""), "");
    // The sink refers to the local vector, so it is removed before the ASSERT below, which could
    // leave the test early.
    setLogSink({});
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("xx"), std::string::npos);
    // An unknown language must be turned away before any shuffling starts.
    EXPECT_TRUE(fake.shuffleSeeds.empty());
}

TEST(LetterPools, SameClockAndCounterGiveTheSamePool) {
    FakeSource first;
    FakeSource second;
    LetterPools a(first.source());
    LetterPools b(second.source());
    // Both instances are called in lockstep with equal clocks. Ten matching rounds show that the
    // number of shuffles per call is reproducible as well as the seed.
    for (int i = 0; i < 10; ++i) {
        first.now += 7;
        second.now += 7;
        EXPECT_EQ(a.getRandomLetters(20, "no"), b.getRandomLetters(20, "no"));
    }
}

TEST(LetterPools, ShuffleReseedsFromTheClockBetweenOneAndTwentyTimes) {
    FakeSource fake;
    LetterPools pools(fake.source());
    std::map<std::size_t, int> shuffleCounts;
    for (int call = 0; call < 300; ++call) {
        // Cleared on each pass so that the size counts the shuffles of a single call.
        fake.shuffleSeeds.clear();
        fake.now = 1'700'000'000 + call;
        pools.getRandomLetters(20, "en");
        ASSERT_GE(fake.shuffleSeeds.size(), 1u);
        ASSERT_LE(fake.shuffleSeeds.size(), 20u);
        for (std::uint32_t seed : fake.shuffleSeeds) {
            EXPECT_EQ(seed, static_cast<std::uint32_t>(fake.now));
        }
        ++shuffleCounts[fake.shuffleSeeds.size()];
    }
    // The number of shuffles is drawn per call, not fixed.
    EXPECT_GT(shuffleCounts.size(), 10u);
}

TEST(LetterPools, PoolsWithinOneSecondDifferOnlyByTheirShuffleCount) {
    // Within one second the shuffle repeats one permutation, so at most twenty distinct pools
    // come out, and repeats are expected.
    FakeSource fake;
    LetterPools pools(fake.source());
    std::map<std::string, int> distinct;
    // The clock stands still here, so the seed never changes and variety can come only from how
    // often the shuffle is applied.
    for (int call = 0; call < 200; ++call) ++distinct[pools.getRandomLetters(20, "de")];
    EXPECT_LE(distinct.size(), 20u);
    EXPECT_GT(distinct.size(), 1u);
}

TEST(LetterPools, ShuffleBagIsAPermutationFixedBySeed) {
    std::vector<std::string> a = fillBag("fr");
    std::vector<std::string> b = a;
    shuffleBag(a, 42);
    shuffleBag(b, 42);
    EXPECT_EQ(a, b);
    // Filled afresh because a is already shuffled; both seeds must start from the same order for
    // the comparison to mean anything.
    std::vector<std::string> c = fillBag("fr");
    shuffleBag(c, 43);
    EXPECT_NE(a, c);
    // Sorting destroys the shuffled order, so it follows the seed comparisons. Equal sorted bags
    // prove that no letter was lost or duplicated.
    std::sort(a.begin(), a.end());
    std::vector<std::string> sorted = fillBag("fr");
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(a, sorted);
}

}  // namespace
}  // namespace kb
