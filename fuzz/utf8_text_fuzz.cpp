// The UTF-8 text helpers: splitting into characters, upper-casing, counting, the keyboard's
// letters and line breaking, on any bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/lang.h"
#include "fuzz_check.h"
#include "play/keyboard_letters.h"
#include "toolkit/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (kb::silenceLogForFuzzing(), true);
    (void)quiet;
    FuzzedDataProvider in(data, size);
    // Starts below zero because a negative amount must give no keys, just as 0 does.
    const int amount = in.ConsumeIntegralInRange<int>(-2, 40);
    // Counted in bytes, as the measure passed to breakLines does; at 0 every non-empty line is too
    // wide, and breaking must still end.
    const double width = in.ConsumeFloatingPointInRange<double>(0, 200);
    const std::string fillers = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();

    bool valid = true;
    const std::vector<std::string> characters = kb::splitCharacters(text, &valid);
    std::string joined;
    for (const std::string& c : characters) {
        KB_FUZZ_CHECK(!c.empty() && c.size() <= 4);
        joined += c;
    }
    // Broken bytes must come out as characters too: nothing is dropped or replaced, whatever valid
    // says.
    KB_FUZZ_CHECK(joined == text);
    KB_FUZZ_CHECK(kb::utf8Length(text) == characters.size());

    const std::string upper = kb::makeUppercase(text);
    if (valid) {
        // Starts false, so the check passes only if splitCharacters sets it.
        bool upperValid = false;
        kb::splitCharacters(upper, &upperValid);
        KB_FUZZ_CHECK(upperValid);
        // Upper-casing must map characters one to one: turning ß into SS would make one character
        // two and fail here. Broken text is exempt.
        KB_FUZZ_CHECK(kb::utf8Length(upper) == characters.size());
    }

    const std::vector<std::string> letters = kb::lettersOfAnswer(characters);
    const std::vector<std::string> keys = kb::keyboardLetters(letters, fillers, amount);
    // The amount is an upper bound; fewer keys are accepted.
    KB_FUZZ_CHECK(keys.size() <= static_cast<std::size_t>(std::max(amount, 0)));
    const kb::KeyboardPlan plan = kb::planKeyboard(keys, characters);
    KB_FUZZ_CHECK(plan.keys.size() == keys.size());
    // Both lists hold indexes into plan.keys, so an index equal to its size is already out of
    // range.
    for (const std::size_t i : plan.wrongLetters) KB_FUZZ_CHECK(i < plan.keys.size());
    for (const std::size_t i : plan.correctTiles) KB_FUZZ_CHECK(i < plan.keys.size());

    // Lines measured in bytes, so the test needs no fonts.
    const auto lines = kb::breakLines(
        text, width, [](const std::string& line) { return static_cast<double>(line.size()); });
    for (const std::string& line : lines) KB_FUZZ_CHECK(line.size() <= text.size());
    return 0;
}
