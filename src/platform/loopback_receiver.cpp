#include "platform/loopback_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log.h"

namespace kb {

namespace {

constexpr std::size_t kRequestLimit = 8 * 1024;

void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with an error; otherwise SIGPIPE
        // would by default end the whole process.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // a browser that went away gets no more
        sent += static_cast<std::size_t>(n);
    }
}

std::string reply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

LoopbackReceiver::~LoopbackReceiver() {
    close();
}

bool LoopbackReceiver::open() {
    // Releases an earlier listener first, so a repeated open() leaks no descriptor.
    close();
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        logLine("loopback receiver: no socket");
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port. getsockname() below writes the chosen one back into
    // address, where port_ picks it up.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        logLine("loopback receiver: cannot listen on 127.0.0.1");
        close();
        return false;
    }
    setNonBlocking(listener_);
    port_ = ntohs(address.sin_port);
    return true;
}

void LoopbackReceiver::dropClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
    pending_.clear();
}

void LoopbackReceiver::close() {
    dropClient();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    port_ = 0;
}

std::optional<ReceivedRequest> LoopbackReceiver::poll(const std::string& page) {
    if (listener_ < 0) return std::nullopt;
    if (client_ < 0) {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client_ < 0) return std::nullopt;
    }
    char buffer[2048];
    for (;;) {
        const ssize_t n = ::recv(client_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            pending_.append(buffer, static_cast<std::size_t>(n));
            // Bounds what one client can make us hold: at most 8192 bytes plus one 2048-byte read.
            if (pending_.size() > kRequestLimit) break;
            continue;
        }
        // Everything that has arrived is read. The client and pending_ stay, so a request line
        // split over several packets is completed by later polls.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        dropClient();  // closed before the request was whole
        return std::nullopt;
    }
    const auto lineEnd = pending_.find("\r\n");
    if (lineEnd == std::string::npos) {
        if (pending_.size() > kRequestLimit) {
            sendAll(client_, reply("400 Bad Request", "bad request"));
            dropClient();
        }
        return std::nullopt;
    }
    const std::string line = pending_.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    // For "GET /done?a=1 HTTP/1.1" the spaces are at 3 and 13, so the target is the 9 characters
    // from 4. With no space at all, firstSpace + 1 wraps to 0 and this search also finds nothing,
    // which leads to the 400 below.
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (line.rfind("GET ", 0) != 0 || secondSpace == std::string::npos) {
        sendAll(client_, reply("400 Bad Request", "bad request"));
        dropClient();
        return std::nullopt;
    }
    const std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    ReceivedRequest request;
    const auto question = target.find('?');
    // Without a "?" the position is npos, and substr() then takes the whole target.
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.query = target.substr(question + 1);
    sendAll(client_, reply("200 OK", page));
    dropClient();
    return request;
}

}  // namespace kb
