/*
 * Encodes form fields and URL parts, and carries out HttpCall's ownership rule: a handle refers
 * weakly to its client, and replacing or cancelling it drops its request.
 */
#include "platform/http_client.h"

#include "platform/percent_encode.h"

namespace kb {

std::string urlEncode(const std::string& text) {
    return percentEncode(text, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '~';
    });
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
        // The request held so far is dropped before the new one is taken over; `other` ends up
        // empty, so its destructor cancels nothing.
        cancel();
        client_ = std::move(other.client_);
        id_ = other.id_;
        other.client_.reset();
    }
    return *this;
}

void HttpCall::cancel() {
    // A client already destroyed leaves nothing to cancel.
    if (auto client = client_.lock()) client->cancel(id_);
    client_.reset();
}

bool HttpCall::pending() const {
    auto client = client_.lock();
    return client && client->isPending(id_);
}

}  // namespace kb
