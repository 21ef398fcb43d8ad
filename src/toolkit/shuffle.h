#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "core/game.h"

namespace kb {

// A uniform whole number from 1 to n drawn from `rng`, the same on every standard library
// (the library's distributions are not).
inline std::uint32_t drawUniform(std::mt19937& rng, std::uint32_t n) {
    if (n <= 1) return 1;
    const std::uint32_t limit = std::mt19937::max() - (std::mt19937::max() % n + 1) % n;
    std::uint32_t v;
    do {
        v = static_cast<std::uint32_t>(rng());
    } while (v > limit);
    return v % n + 1;
}

// Shuffles `list` in place from a generator freshly seeded with `seedSeconds`: for i from the
// length down to 2, element i swaps with a uniform j in 1..i. The same seed gives the same order.
template <class T>
void shuffleSeeded(std::vector<T>& list, long long seedSeconds) {
    std::mt19937 rng(static_cast<std::uint32_t>(seedSeconds));
    for (std::size_t i = list.size(); i >= 2; --i) {
        const std::size_t j = drawUniform(rng, static_cast<std::uint32_t>(i));
        std::swap(list[i - 1], list[j - 1]);
    }
}

// The game's shuffle: reseeds from `clockSeconds` (whole seconds) at every call, so shuffles
// within one second draw the same sequence.
template <class T>
void shuffle(std::vector<T>& list, const std::function<long long()>& clockSeconds) {
    shuffleSeeded(list, clockSeconds ? clockSeconds() : 0);
}

// The game's shuffle on the game's clock.
template <class T>
void shuffle(Game& game, std::vector<T>& list) {
    shuffleSeeded(list, game.nowSeconds());
}

// For a list that may be absent: logs "table.shuffle() expected a table, got nil" and returns
// false without a list; shuffles and returns true otherwise.
bool reportMissingShuffleList(Game& game);
template <class T>
bool shuffle(Game& game, std::vector<T>* list) {
    if (!list) return reportMissingShuffleList(game);
    shuffle(game, *list);
    return true;
}

}  // namespace kb
