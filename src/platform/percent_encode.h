#pragma once

#include <string>
#include <string_view>

namespace kb {

// `text` with every byte that `keep` refuses written as "%XX" (upper-case hex): the one escape
// behind both the web address encoding and the analytics log's event names.
std::string percentEncode(std::string_view text, bool (*keep)(unsigned char));

}  // namespace kb
