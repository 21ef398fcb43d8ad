#include "toolkit/shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "storage/log_capture.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

std::vector<int> numbers(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

TEST(Shuffle, ReseedsFromTheClockAtEveryCall) {
    long long now = 1000;
    auto clock = [&now] { return now; };
    auto a = numbers(20), b = numbers(20), c = numbers(20);
    shuffle(a, clock);
    shuffle(b, clock);  // same second: the very same order
    now = 1001;
    shuffle(c, clock);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, numbers(20));
    // Still a permutation.
    std::sort(c.begin(), c.end());
    EXPECT_EQ(c, numbers(20));
}

TEST(Shuffle, EveryPositionIsReachable) {
    // A swap loop that stops at i = 1 or draws j from 1..i-1 could never leave some element in
    // place or move the first one; over many seconds every element must land everywhere.
    std::vector<std::set<int>> seen(5);
    for (long long s = 0; s < 400; ++s) {
        auto v = numbers(5);
        shuffleSeeded(v, s);
        for (std::size_t i = 0; i < v.size(); ++i) seen[i].insert(v[i]);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].size(), 5u) << "position " << i;
}

TEST(Shuffle, ShortListsStayAsTheyAre) {
    std::vector<std::string> one{"x"};
    shuffleSeeded(one, 7);
    EXPECT_EQ(one, std::vector<std::string>{"x"});
    std::vector<int> none;
    shuffleSeeded(none, 7);
    EXPECT_TRUE(none.empty());
}

TEST(Shuffle, DrawIsUniformWithinItsRange) {
    std::mt19937 rng(3);
    std::vector<int> counts(7, 0);
    for (int i = 0; i < 7000; ++i) {
        const auto v = drawUniform(rng, 7);
        ASSERT_GE(v, 1u);
        ASSERT_LE(v, 7u);
        ++counts[v - 1];
    }
    for (int c : counts) EXPECT_NEAR(c, 1000, 150);
}

class GameShuffleTest : public test::ToolkitTest {};

TEST_F(GameShuffleTest, UsesTheGameClockAndReportsAMissingList) {
    auto a = numbers(12), b = numbers(12);
    shuffle(game(), a);
    shuffleSeeded(b, game().nowSeconds());
    EXPECT_EQ(a, b);
    testing::LogCapture log;
    std::vector<int>* missing = nullptr;
    EXPECT_FALSE(shuffle(game(), missing));
    EXPECT_TRUE(log.contains("table.shuffle() expected a table, got nil"));
}

}  // namespace
}  // namespace kb
