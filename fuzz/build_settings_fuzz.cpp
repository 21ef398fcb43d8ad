// The build-settings loader: any text either merges as an object of non-empty-key-safe texts
// or is refused whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/build_settings.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (kb::silenceLogForFuzzing(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kb::BuildSettings settings;
    settings.values["redirectHost"] = "before";
    std::string error;
    const bool merged = kb::mergeBuildSettings(settings, text, error);
    if (!merged) {
        KB_FUZZ_CHECK(!error.empty());
        KB_FUZZ_CHECK(settings.values.size() == 1 && settings.get("redirectHost") == "before");
        return 0;
    }
    if (const auto key = settings.values.find("storeScrambleKey"); key != settings.values.end())
        KB_FUZZ_CHECK(!key->second.empty());
    // A merged text merges again to the same settings.
    kb::BuildSettings again = settings;
    KB_FUZZ_CHECK(kb::mergeBuildSettings(again, text, error));
    KB_FUZZ_CHECK(again.values == settings.values);
    return 0;
}
