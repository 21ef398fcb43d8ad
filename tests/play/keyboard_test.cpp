#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "play/keyboard_letters.h"
#include "play/level_situation.h"

namespace kb {
namespace {

using Chars = std::vector<std::string>;

std::string join(const Chars& c) {
    std::string s;
    for (auto& x : c) s += x;
    return s;
}

TEST(KeyboardLetters, SplitsIntoCharactersNotBytes) {
    struct Case {
        std::string text;
        Chars chars;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"cherry tree", {"c", "h", "e", "r", "r", "y", " ", "t", "r", "e", "e"}, true},
        {"blåbær", {"b", "l", "å", "b", "æ", "r"}, true},
        {"crème brûlée", {"c", "r", "è", "m", "e", " ", "b", "r", "û", "l", "é", "e"}, true},
        {"", {}, true},
        // A stray continuation byte and a cut-off sequence each stand alone; nothing is lost.
        {"a\x80z", {"a", "\x80", "z"}, false},
        {"ab\xC3", {"a", "b", "\xC3"}, false},
        // Overlong encoding of "/" is not a character.
        {"\xC0\xAF", {"\xC0", "\xAF"}, false},
    };
    for (const auto& c : cases) {
        bool valid = !c.valid;
        EXPECT_EQ(splitCharacters(c.text, &valid), c.chars) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

TEST(KeyboardLetters, AnswerLettersDropSpacesAndPunctuation) {
    EXPECT_EQ(join(lettersOfAnswer(splitCharacters("jack-o'-lantern!"))), "jackolantern");
    EXPECT_EQ(join(lettersOfAnswer(splitCharacters("what? no, yes."))), "whatnoyes");
    EXPECT_EQ(lettersOfAnswer(splitCharacters("cherry tree")).size(), 10u);
}

TEST(KeyboardLetters, KeyboardIsAnswerThenFillersCutToAmount) {
    const std::string fillers = "abcdefghijklmnopqrst";
    // "cherry tree": 10 letters, then the first 4 filler letters.
    EXPECT_EQ(join(keyboardLetters(lettersOfAnswer(splitCharacters("cherry tree")), fillers, 14)),
              "cherrytreeabcd");
    // Fillers with accents are cut by characters: "øæå" are three keys, not six bytes.
    auto k = keyboardLetters(splitCharacters("hus"), "øæåxyzxyzxyzxyzxyzxy", 14);
    ASSERT_EQ(k.size(), 14u);
    EXPECT_EQ(k[3], "ø");
    EXPECT_EQ(k[5], "å");
    // A 14-letter answer uses no filler at all.
    EXPECT_EQ(join(keyboardLetters(splitCharacters("abcdefghijklmn"), fillers, 14)),
              "abcdefghijklmn");
}

TEST(KeyboardLetters, ShortFillerGivesFewerKeysButEveryAnswerLetter) {
    auto k = keyboardLetters(splitCharacters("apple"), "xy", 14);
    EXPECT_EQ(join(k), "applexy");
    EXPECT_EQ(keyboardLetters(splitCharacters("apple"), "", 14).size(), 5u);
    EXPECT_TRUE(keyboardLetters(splitCharacters("apple"), "xyz", 0).empty());
}

TEST(KeyboardPlan, FirstKeysOfARepeatedLetterAreNeededLaterOnesSurplus) {
    // Answer "eel" with a filler "e": three e keys, two of them needed (the first two in
    // keyboard order).
    const Chars word = splitCharacters("eel");
    const Chars shuffled = {"x", "e", "l", "e", "e", "q"};
    KeyboardPlan p = planKeyboard(shuffled, word);
    ASSERT_EQ(p.keys.size(), 6u);
    std::vector<bool> needed;
    for (auto& k : p.keys) needed.push_back(k.isCorrect);
    EXPECT_EQ(needed, (std::vector<bool>{false, true, true, true, false, false}));
    EXPECT_EQ(p.correctTiles, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(p.wrongLetters, (std::vector<size_t>{0, 4, 5}));
}

TEST(KeyboardPlan, NeededKeysHoldExactlyTheAnswerLetters) {
    // Whatever the shuffle, the needed keys spell the answer's letters as a multiset, so every
    // reveal finds a place and revealing all of them completes the answer.
    const std::vector<std::pair<std::string, std::string>> puzzles = {
        {"cherry tree", "rteabcdefghijk"},
        {"blåbær", "åæbxyzxyzxyzxyzxyzx"},
        {"jack-o'-lantern", "ab"},
        {"abcdefghijklmn", "zzzzzzzzzzzzzzzzzzzz"},
    };
    for (const auto& [answer, fillers] : puzzles) {
        const Chars wordArray = splitCharacters(answer);
        const Chars noSpace = lettersOfAnswer(wordArray);
        Chars letters = keyboardLetters(noSpace, fillers, 14);
        std::reverse(letters.begin(), letters.end());  // some order other than the natural one
        KeyboardPlan p = planKeyboard(letters, wordArray);
        Chars neededLetters;
        for (size_t i : p.correctTiles) neededLetters.push_back(p.keys[i].value);
        Chars expected = noSpace;
        std::sort(neededLetters.begin(), neededLetters.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(neededLetters, expected) << answer;
        EXPECT_EQ(p.correctTiles.size() + p.wrongLetters.size(), letters.size()) << answer;
    }
}

TEST(LevelSituation, DecidedByTheFirstLevelEndNotBelowThePosition) {
    std::vector<int> arcade;
    for (int p = 15; p <= 199; p += 15) arcade.push_back(p);
    ASSERT_EQ(arcade.back(), 195);
    using K = LevelSituation::Kind;
    struct Case {
        int level;
        K kind;
        int n, stepsLeft;
    };
    const std::vector<Case> cases = {
        {1, K::beforeLevelEnd, 0, 14},    {14, K::beforeLevelEnd, 0, 1},
        {15, K::levelEnd, 1, 0},          {20, K::beforeLevelEnd, 0, 10},
        {29, K::beforeLevelEnd, 0, 1},    {30, K::levelEnd, 2, 0},
        {195, K::levelEnd, 13, 0},        {196, K::pastLastLevelEnd, 0, 0},
        {199, K::pastLastLevelEnd, 0, 0},
    };
    for (const auto& c : cases) {
        LevelSituation s = levelSituation(arcade, c.level);
        EXPECT_EQ(s.kind, c.kind) << "position " << c.level;
        EXPECT_EQ(s.n, c.n) << "position " << c.level;
        EXPECT_EQ(s.stepsLeft, c.stepsLeft) << "position " << c.level;
    }
    EXPECT_EQ(levelSituation({}, 15).kind, K::pastLastLevelEnd);
}

}  // namespace
}  // namespace kb
