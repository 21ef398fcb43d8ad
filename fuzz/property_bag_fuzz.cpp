// The settings file's parser: any file loads, is rewritten once, and the rewritten file loads
// back to exactly the same values.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/atomic_file.h"
#include "storage/property_bag.h"

namespace {

// One directory for the whole run: in memory where the system offers it, since every load
// rewrites the file and a disk's flushes would make each input cost milliseconds.
const std::filesystem::path& workDir() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        return kb::makeFuzzScratchDir("cfg", base);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (kb::silenceLogForFuzzing(), true);
    (void)quiet;
    const std::filesystem::path file = workDir() / "s.cfg";
    KB_FUZZ_CHECK(
        kb::writeWholeFile(file, std::string_view(reinterpret_cast<const char*>(data), size)));

    kb::PropertyBag first;
    first.init(workDir());
    const auto rewritten = kb::readWholeFile(file);
    KB_FUZZ_CHECK(rewritten.has_value());

    kb::PropertyBag second;
    second.init(workDir());
    // The one pair the format cannot hold: an empty key with an empty value is written as the
    // one-character line "=", which names a key without a value when read back. It sorts first.
    std::string expected = *rewritten;
    if (expected.rfind("=\n", 0) == 0) expected.erase(0, 2);
    KB_FUZZ_CHECK(kb::readWholeFile(file) == expected);

    // Every line of the rewritten file is one key=value pair both bags agree on.
    std::string_view rest = expected;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        KB_FUZZ_CHECK(end != std::string_view::npos);
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::size_t eq = line.find('=');
        KB_FUZZ_CHECK(eq != std::string_view::npos &&
                      line.find('=', eq + 1) == std::string_view::npos);
        const std::string key(line.substr(0, eq));
        const auto a = first.getProperty(key);
        const auto b = second.getProperty(key);
        KB_FUZZ_CHECK(a.has_value() && a == b);
        (void)a->number();
        (void)a->wholeNumber();
    }
    return 0;
}
