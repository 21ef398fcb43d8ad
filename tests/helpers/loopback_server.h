#pragma once

// A real HTTP server on 127.0.0.1 for the tests of the game's networked features: handlers are
// registered on `http` before start(), and the server stops when the object goes.

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace kb::testing {

template <typename Server = httplib::Server>
class LoopbackServer {
  public:
    template <typename... Args>
    explicit LoopbackServer(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~LoopbackServer() { stop(); }

    // Binds a free port and serves from a thread; returns false when no port could be bound.
    bool start() {
        server.set_tcp_nodelay(true);
        server.set_keep_alive_timeout(1);  // so stop() does not wait on idle connections
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) return false;
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // Real time: the server thread is what gets it running.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    void stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }

    Server server;
    int port = 0;

  private:
    std::thread thread_;
};

}  // namespace kb::testing
