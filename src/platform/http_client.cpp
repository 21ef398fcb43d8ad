/*
 * Encodes text and name-value pairs for URLs, and gives a running request a movable handle that
 * reaches its client only through a weak pointer.
 */
#include "platform/http_client.h"

namespace kb {

std::string urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned keeps values from 0x80 up positive, so both table indexes stay
    // within 0 to 15. A space (0x20) becomes "%20".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += urlEncode(name) + "=" + urlEncode(value);
    }
    return out;
}

HttpCall& HttpCall::operator=(HttpCall&& other) noexcept {
    if (this != &other) {
        cancel();
        client_ = std::move(other.client_);
        id_ = other.id_;
        other.client_.reset();
    }
    return *this;
}

void HttpCall::cancel() {
    // lock() yields null once the client is gone, so a handle may outlive its client.
    if (auto client = client_.lock()) client->cancel(id_);
    client_.reset();
}

bool HttpCall::pending() const {
    auto client = client_.lock();
    return client && client->isPending(id_);
}

}  // namespace kb
