/*
 * Escapes a string byte by byte, with the caller's keep deciding which bytes pass.
 */
#include "platform/percent_encode.h"

namespace kb {

std::string percentEncode(std::string_view text, bool (*keep)(unsigned char)) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // As unsigned char, c >> 4 stays within 0 to 15; 0xE9 gives E and 9.
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace kb
