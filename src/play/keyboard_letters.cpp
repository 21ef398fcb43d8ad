/*
 * Works on plain strings to decide what the keyboard offers. An answer is split into UTF-8
 * characters, stripped of what the row pre-fills, topped up with fillers, and after shuffling
 * matched against the answer again to mark the needed keys.
 */
#include "play/keyboard_letters.h"

#include <algorithm>

namespace kb {

namespace {
// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when there is none.
size_t sequenceLength(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    unsigned min = 0;
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, min = 0x10000;
    else
        return 0;
    // Checked before the loop below, which would otherwise read past the end of a cut-off
    // sequence.
    if (i + len > s.size()) return 0;
    // Keeps the payload bits of the lead byte: for two bytes the mask is 0x1F, so C3 A9 gives 3,
    // then 0xE9.
    unsigned cp = b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return len;
}
}  // namespace

std::vector<std::string> splitCharacters(std::string_view text, bool* valid) {
    std::vector<std::string> out;
    bool ok = true;
    for (size_t i = 0; i < text.size();) {
        size_t len = sequenceLength(text, i);
        if (len == 0) {
            ok = false;
            // Stepping one byte keeps the loop moving and retries at the next byte.
            len = 1;
        }
        out.emplace_back(text.substr(i, len));
        i += len;
    }
    if (valid) *valid = ok;
    return out;
}

bool isPrefilledCharacter(std::string_view c) {
    return c == " " || c == "!" || c == "?" || c == "," || c == "-" || c == "'" || c == ".";
}

std::vector<std::string> lettersOfAnswer(const std::vector<std::string>& wordArray) {
    std::vector<std::string> out;
    for (const auto& c : wordArray)
        if (!isPrefilledCharacter(c)) out.push_back(c);
    return out;
}

std::vector<std::string> keyboardLetters(const std::vector<std::string>& wordNoSpace,
                                         std::string_view fillers, int amount) {
    // A zero or negative amount gives an empty list.
    const size_t cap = amount > 0 ? static_cast<size_t>(amount) : 0;
    std::vector<std::string> out(
        wordNoSpace.begin(),
        wordNoSpace.begin() + static_cast<long>(std::min(cap, wordNoSpace.size())));
    if (out.size() >= cap) return out;
    for (auto& c : splitCharacters(fillers)) {
        if (out.size() >= cap) break;
        out.push_back(std::move(c));
    }
    return out;
}

KeyboardPlan planKeyboard(const std::vector<std::string>& shuffledLetters,
                          const std::vector<std::string>& wordArray) {
    KeyboardPlan plan;
    std::vector<std::string> working = wordArray;
    for (size_t k = 0; k < shuffledLetters.size(); ++k) {
        PlannedKey key{shuffledLetters[k], false};
        auto it = std::find(working.begin(), working.end(), key.value);
        if (it != working.end()) {
            key.isCorrect = true;
            // Using up the match limits repeats: for the answer "abba", a third "a" key finds
            // nothing left and becomes surplus.
            working.erase(it);
            plan.correctTiles.push_back(k);
        } else {
            plan.wrongLetters.push_back(k);
        }
        plan.keys.push_back(std::move(key));
    }
    return plan;
}

}  // namespace kb
