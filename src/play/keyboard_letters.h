#pragma once

// The letter logic of the question screen, kept free of display objects so it can be checked
// on its own: splitting answers into characters, the keyboard letters, and which keys the
// answer needs.

#include <string>
#include <string_view>
#include <vector>

namespace kb {

// Splits UTF-8 text into its characters (each a string of 1 to 4 bytes). A byte that does not
// start a well-formed character becomes a character of its own, so broken text still yields
// one entry per byte it cannot read; `valid` (when given) tells whether that happened.
std::vector<std::string> splitCharacters(std::string_view text, bool* valid = nullptr);

// True for the characters the answer row shows pre-filled: space and ! ? , - ' .
bool isPrefilledCharacter(std::string_view character);

// The answer without its spaces and punctuation, as characters.
std::vector<std::string> lettersOfAnswer(const std::vector<std::string>& wordArray);

// The keyboard letters: the answer's letters followed by the filler letters, cut to the first
// `amount` characters. With too few fillers the list is simply shorter: every answer letter
// is still in it.
std::vector<std::string> keyboardLetters(const std::vector<std::string>& wordNoSpace,
                                         std::string_view fillers, int amount);

// One key of a planned keyboard, in keyboard order.
struct PlannedKey {
    std::string value;
    bool isCorrect = false;
};

// Which keys the answer needs. Indices into `keys`, in keyboard order (the screen shuffles the
// two lists afterwards).
struct KeyboardPlan {
    std::vector<PlannedKey> keys;
    std::vector<size_t> wrongLetters;
    std::vector<size_t> correctTiles;
};

// Marks the keys: walking the (already shuffled) letters in order, a key is needed when its
// character still occurs in the working copy of `wordArray`, and that one occurrence is then
// used up. So the first keys of a repeated letter are the needed ones, later ones surplus.
KeyboardPlan planKeyboard(const std::vector<std::string>& shuffledLetters,
                          const std::vector<std::string>& wordArray);

}  // namespace kb
