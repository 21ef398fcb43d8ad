// The store's decoder of scrambled numbers: any stored text decodes to a number or to nothing,
// and every number survives the round trip under any pair of keys.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "storage/scrambled_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::int64_t value = in.ConsumeIntegral<std::int64_t>();
    const std::string storageKey = in.ConsumeRandomLengthString(32);
    const std::string scrambleKey = in.ConsumeRandomLengthString(32);
    const std::string stored = in.ConsumeRemainingBytesAsString();

    const std::string written = kb::scrambleNumber(value, storageKey, scrambleKey);
    KB_FUZZ_CHECK(kb::unscrambleNumber(written, storageKey, scrambleKey) == value);

    if (const auto decoded = kb::unscrambleNumber(stored, storageKey, scrambleKey)) {
        // Only a form the encoder writes can pass the check, so it re-encodes the same.
        KB_FUZZ_CHECK(kb::scrambleNumber(*decoded, storageKey, scrambleKey) == stored);
    }
    return 0;
}
