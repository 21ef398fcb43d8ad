/*
 * Compares words as the lists of letters typedLetters returns, to find the candidates that could
 * be typed in place of an answer and to tell whether a list of words names it. rivalWords counts
 * the keys on offer and spends a copy of that count on each candidate, while namesAnswer compares
 * beginnings and looks for one word inside the other.
 */
#include "tools/rival_words.h"

#include <algorithm>
#include <map>

#include "tools/emoji_words.h"

namespace kb {

namespace {

constexpr std::size_t kKeys = 14;

std::string joined(const std::vector<std::string>& letters) {
    std::string out;
    for (const std::string& l : letters) out += l;
    return out;
}

}  // namespace

std::vector<std::string> rivalWords(const std::string& answer, const std::string& filler,
                                    const std::vector<std::string>& candidates) {
    const std::vector<std::string> answerLetters = typedLetters(answer);
    std::map<std::string, int> keys;
    for (const std::string& l : answerLetters) ++keys[l];
    const std::vector<std::string> fillerLetters = typedLetters(filler);
    // Filler letters top the keys up to 14: a 5-letter answer takes the first 9, and one of 14 or
    // more takes none.
    for (std::size_t i = 0; answerLetters.size() + i < kKeys && i < fillerLetters.size(); ++i)
        ++keys[fillerLetters[i]];

    std::vector<std::string> rivals;
    for (const std::string& candidate : candidates) {
        if (std::any_of(candidate.begin(), candidate.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::vector<std::string> letters = typedLetters(candidate);
        if (letters.size() != answerLetters.size() || letters == answerLetters) continue;
        // Each candidate starts from a full copy, as spelling uses keys up. A letter on no key
        // starts at 0 and fails at once.
        std::map<std::string, int> left = keys;
        const bool spellable =
            std::all_of(letters.begin(), letters.end(),
                        [&left](const std::string& l) { return --left[l] >= 0; });
        if (!spellable) continue;
        const std::string word = lowerCase(candidate);
        if (std::find(rivals.begin(), rivals.end(), word) == rivals.end()) rivals.push_back(word);
    }
    return rivals;
}

bool namesAnswer(const std::string& answer, const std::vector<std::string>& words) {
    const std::vector<std::string> a = typedLetters(answer);
    const std::string aText = joined(a);
    // An empty text is found in any string, so without this test such an answer would match every
    // word with letters.
    if (a.empty()) return false;
    for (const std::string& word : words) {
        const std::vector<std::string> w = typedLetters(word);
        if (w.empty()) continue;
        const std::string wText = joined(w);
        if (wText.find(aText) != std::string::npos) return true;
        std::size_t common = 0;
        while (common < a.size() && common < w.size() && a[common] == w[common]) ++common;
        const std::size_t longer = std::max(a.size(), w.size());
        // With 5 letters in common, a longer word of 7 passes and one of 8 does not.
        if (common >= 3 && common + 2 >= longer) return true;
        if (w.size() >= 4 && aText.find(wText) != std::string::npos) return true;
    }
    return false;
}

}  // namespace kb
