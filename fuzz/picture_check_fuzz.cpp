// Every downloaded picture as the game opens it: the header check reads any bytes without a
// crash and never lets a picture past its caps, the decode size stays within the picture and
// its limits, and a picture the check lets through small enough to decode here goes through the
// real decoder of its format without a crash, coming out at the size the check promised.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/picture_check.h"
#include "engine/picture_decode.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (kb::silenceLogForFuzzing(), true);
    (void)quiet;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("kellaby-picture-fuzz-" + std::to_string(::getpid()));
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string why;
    const auto header = kb::readPictureHeader(bytes, &why);
    if (!header) {
        KB_FUZZ_CHECK(!why.empty());
        return 0;
    }
    KB_FUZZ_CHECK(header->width >= 1 && header->height >= 1);
    if (!kb::pictureSizeAllowed(*header)) return 0;
    KB_FUZZ_CHECK(header->width <= kb::kPictureMaxSide && header->height <= kb::kPictureMaxSide);
    KB_FUZZ_CHECK(static_cast<long long>(header->width) * header->height <= kb::kPictureMaxPixels);
    for (const int limit : {0, 1, 64, 200}) {
        const kb::PictureSize s = kb::decodedPictureSize(*header, limit, limit);
        KB_FUZZ_CHECK(s.width >= 1 && s.height >= 1);
        KB_FUZZ_CHECK(s.width <= header->width && s.height <= header->height);
    }
    // Decoding is what the check guards; keep it to what a fuzzer can do thousands of times.
    if (static_cast<long long>(header->width) * header->height > 512 * 512) return 0;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto fromFile = kb::readPictureHeaderOfFile(file);
    KB_FUZZ_CHECK(fromFile && fromFile->width == header->width &&
                  fromFile->height == header->height);
    const kb::SurfacePtr s = kb::decodeCheckedPicture(file, 64, 64, why);
    if (s) {
        const kb::PictureSize want = kb::decodedPictureSize(*header, 64, 64);
        KB_FUZZ_CHECK(s->w == want.width && s->h == want.height);
    }
    return 0;
}
