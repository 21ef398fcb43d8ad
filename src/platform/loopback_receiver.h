#pragma once

// A one-request web listener on 127.0.0.1 for outcomes that come back from the system browser
// (a dialog's redirect). Non-blocking: poll() looks once and returns.

#include <optional>
#include <string>

namespace kb {

struct ReceivedRequest {
    std::string path;   // "/dialog-done"
    std::string query;  // the raw text after "?", still percent-encoded
};

class LoopbackReceiver {
  public:
    LoopbackReceiver() = default;
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    // Listens on a free port of 127.0.0.1; false (logged) when no socket could be opened.
    bool open();
    int port() const { return port_; }
    // The next complete GET request that arrived, answered with `page` and closed; nothing
    // while none has. A request line longer than 8 KiB or not a GET is answered 400 and dropped.
    std::optional<ReceivedRequest> poll(const std::string& page);
    void close();

  private:
    void dropClient();
    int listener_ = -1;
    int client_ = -1;
    std::string pending_;
    int port_ = 0;
};

}  // namespace kb
