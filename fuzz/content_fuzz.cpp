// The catalogue and text loaders: any catalogue text, words file and text table loads or is
// refused, and every lookup afterwards stays within what was loaded.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/catalogue.h"
#include "content/lang.h"
#include "core/options.h"
#include "fuzz_check.h"

// The three loaders meet in one target because lookups join what the master text and the words
// text each loaded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (kb::silenceLogForFuzzing(), true);
    (void)quiet;
    FuzzedDataProvider in(data, size);
    // A backslash followed by another character ends such a string early, so one input can share
    // its bytes among all three texts.
    const std::string master = in.ConsumeRandomLengthString(4096);
    const std::string words = in.ConsumeRandomLengthString(4096);
    const std::string texts = in.ConsumeRemainingBytesAsString();

    // A fresh catalogue for each input: loadMaster appends to its lists, so a kept one would carry
    // puzzles over from earlier inputs.
    kb::Catalogue catalogue;
    // Both results are ignored on purpose, since a refused or partly loaded text must still leave
    // a catalogue that answers lookups correctly.
    catalogue.loadMaster(master);
    catalogue.loadLanguage("en", words);
    for (const auto& [category, keys] : catalogue.contentMaster) {
        const int length = catalogue.categoryLength(category);
        KB_FUZZ_CHECK(length == static_cast<int>(keys.size()));
        KB_FUZZ_CHECK(!catalogue.lookup(category, 0, "en"));
        KB_FUZZ_CHECK(!catalogue.lookup(category, length + 1, "en"));
        for (int p = 1; p <= length; ++p) {
            const auto found = catalogue.lookup(category, p, "en");
            KB_FUZZ_CHECK(found && found->number == p && found->categoryLength == length);
            KB_FUZZ_CHECK(found->key == keys[static_cast<std::size_t>(p - 1)]);
        }
    }
    kb::OptionsTables options;
    options.categories = {"arcade"};
    // The fuzzed master may have no "arcade"; its length is then 0 and the loop below has nothing
    // to check.
    kb::setupLevels(options, catalogue);
    for (const int end : options.levels["arcade"])
        KB_FUZZ_CHECK(end >= 1 && end <= catalogue.categoryLength("arcade"));

    kb::TextTable table;
    if (kb::parseTextTable(texts, "fuzz", table)) {
        for (const auto& [key, text] : table) {
            const std::string filled =
                kb::fillPlaceholders(text, {{"XNUMBERX", 17LL}, {"XNAMEX", key}});
            (void)filled;
        }
    }
    return 0;
}
