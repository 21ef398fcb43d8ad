/*
 * Turns a signed 64-bit number into hex text tied to two keys, and back again. Writing masks the
 * decimal digits with a key-derived stream and appends a hash of the unmasked digits. Reading
 * removes the mask first, because the check can only be recomputed from the plain digits, and
 * parses the number last. Both directions share the same helpers, so changing a constant or the
 * order of the hashed parts makes values already stored unreadable.
 */
#include "storage/scrambled_number.h"

#include <charconv>
#include <initializer_list>

namespace kb {

namespace {

constexpr std::size_t kCheckDigits = 16;
constexpr char kHex[] = "0123456789abcdef";

// 64-bit FNV-1a over the parts, each closed by a separator byte so that ("ab", "c") and
// ("a", "bc") hash apart.
std::uint64_t hashParts(std::initializer_list<std::string_view> parts) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const auto part : parts) {
        for (const char c : part) mix(static_cast<unsigned char>(c));
        mix(0x1f);
    }
    return hash;
}

// splitmix64: a small, well-mixed stream from one seed.
std::uint64_t nextMask(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// XOR undoes itself, so the same call with the same keys both masks and unmasks. The "mask" part
// gives the stream a different hash input from the check's.
std::string masked(std::string_view text, std::string_view storageKey,
                   std::string_view scrambleKey) {
    std::uint64_t state = hashParts({"mask", scrambleKey, storageKey});
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c ^ static_cast<char>(nextMask(state) & 0xff));
    return out;
}

std::string checkOf(std::string_view digits, std::string_view storageKey,
                    std::string_view scrambleKey) {
    std::uint64_t hash = hashParts({"check", scrambleKey, storageKey, digits});
    std::string out(kCheckDigits, '0');
    // Fills from the right, four bits at a time, so a hash ending in 0x2a gives text ending in
    // "2a" and leading zeros are kept.
    for (std::size_t i = kCheckDigits; i-- > 0; hash >>= 4) out[i] = kHex[hash & 0xf];
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string scrambleNumber(std::int64_t value, std::string_view storageKey,
                           std::string_view scrambleKey) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const std::string_view plain(digits, static_cast<std::size_t>(result.ptr - digits));

    std::string out;
    for (const char c : masked(plain, storageKey, scrambleKey)) {
        const auto byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
    out += checkOf(plain, storageKey, scrambleKey);
    return out;
}

std::optional<std::int64_t> unscrambleNumber(std::string_view stored, std::string_view storageKey,
                                             std::string_view scrambleKey) {
    // At least one masked byte must precede the check, and each byte takes two hex digits: 42 is
    // stored as 4 + 16 = 20 characters.
    if (stored.size() <= kCheckDigits || (stored.size() - kCheckDigits) % 2 != 0) {
        return std::nullopt;
    }
    const std::string_view body = stored.substr(0, stored.size() - kCheckDigits);
    std::string bytes;
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const int high = hexValue(body[i]);
        const int low = hexValue(body[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>((high << 4) | low);
    }
    const std::string plain = masked(bytes, storageKey, scrambleKey);
    if (checkOf(plain, storageKey, scrambleKey) != stored.substr(body.size())) return std::nullopt;

    std::int64_t value = 0;
    const char* end = plain.data() + plain.size();
    const auto [next, error] = std::from_chars(plain.data(), end, value);
    // Parsing stops at the first character that is no digit, so the end is compared too.
    if (error != std::errc() || next != end) return std::nullopt;
    return value;
}

}  // namespace kb
