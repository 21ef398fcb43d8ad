#pragma once

// Loopback hosts that fail the way real networks fail, one host per fault, every path and
// method answered the same way. A feature under test points its host setting (or its address)
// at host(fault) and trusts caFile() as the one extra certificate, so only the fault itself
// differs from a good answer:
//
//   Refused        a port nobody listens on
//   Silent         a port that accepts the connection and never says a word
//   Slow           a good answer, but only after slowMs (set it above the client's time limit)
//   Truncated      a good status and length, then the connection closes half-way
//   Huge           a 10 MB body with a good status
//   HtmlError      a 500 answer with an HTML error page
//   WrongType      a 200 answer of binary bytes typed application/octet-stream
//   PlainRedirect  a redirect to the same path on a plain-http host (which counts its visits)
//   BadCertificate a TLS host whose certificate nobody trusts
//
// Each fault host records the requests it received (target and body) so a test can check what
// was sent, and what was not.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/loopback_server.h"

namespace kb::testing {

enum class NetFault {
    Refused,
    Silent,
    Slow,
    Truncated,
    Huge,
    HtmlError,
    WrongType,
    PlainRedirect,
    BadCertificate,
};

inline const std::vector<NetFault>& allNetFaults() {
    static const std::vector<NetFault> all = {
        NetFault::Refused,   NetFault::Silent,        NetFault::Slow,
        NetFault::Truncated, NetFault::Huge,          NetFault::HtmlError,
        NetFault::WrongType, NetFault::PlainRedirect, NetFault::BadCertificate};
    return all;
}

inline const char* netFaultName(NetFault f) {
    switch (f) {
        case NetFault::Refused:
            return "refused";
        case NetFault::Silent:
            return "silent";
        case NetFault::Slow:
            return "slow";
        case NetFault::Truncated:
            return "truncated";
        case NetFault::Huge:
            return "huge";
        case NetFault::HtmlError:
            return "html-error";
        case NetFault::WrongType:
            return "wrong-type";
        case NetFault::PlainRedirect:
            return "plain-redirect";
        case NetFault::BadCertificate:
            return "bad-certificate";
    }
    return "?";
}

// How a parameterised test names its row's fault.
inline void PrintTo(NetFault f, std::ostream* os) {
    *os << netFaultName(f);
}

// The client's time limits for one fault's row: short only where the row must run out of time
// (Silent, Slow: keep FaultServer::slowMs above shortTotalMs), roomy everywhere else, so a
// loaded machine never turns an expected answer or refusal into a time-out.
struct FaultLimits {
    long connectMs, totalMs;
};
inline constexpr long kFaultShortTotalMs = 600;
inline FaultLimits faultLimits(NetFault f) {
    if (f == NetFault::Silent || f == NetFault::Slow) return {400, kFaultShortTotalMs};
    return {5000, 10000};
}

// A self-signed EC certificate for 127.0.0.1, made by the openssl command.
struct SelfSignedCertificate {
    std::filesystem::path cert, key;
    bool make(const std::filesystem::path& dir, const std::string& name) {
        cert = dir / (name + "-cert.pem");
        key = dir / (name + "-key.pem");
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

// A socket that listens (the kernel completes the connection) and never accepts or answers.
class SilentPort {
  public:
    ~SilentPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool start() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        if (::listen(fd_, 64) != 0) return false;
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
        port = ntohs(addr.sin_port);
        return true;
    }
    int port = 0;

  private:
    int fd_ = -1;
};

// A port that was bound and released, so nothing listens there.
inline int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

struct RecordedRequest {
    std::string method, target, body;
};

class FaultServer {
  public:
    // How long the Slow host thinks before its good answer; keep it above the client's limit.
    int slowMs = 1500;
    // What the Slow host finally answers, and what the plain host behind PlainRedirect sends.
    std::string goodBody = "{}";
    std::string goodType = "application/json";

    ~FaultServer() { stop(); }

    // Makes the certificates in `dir` and starts every host. False when openssl or a port
    // was not available.
    bool start(const std::filesystem::path& dir) {
        if (!trusted_.make(dir, "trusted") || !untrusted_.make(dir, "untrusted")) return false;
        if (!silent_.start()) return false;
        ports_[NetFault::Silent] = silent_.port;
        ports_[NetFault::Refused] = refusedPort();

        plain_ = std::make_unique<LoopbackServer<>>();
        serve(plain_->server, [this](const httplib::Request&, httplib::Response& res) {
            ++plainVisits;
            res.set_content(goodBody, goodType.c_str());
        });
        if (!plain_->start()) return false;

        for (NetFault f : allNetFaults()) {
            if (f == NetFault::Refused || f == NetFault::Silent) continue;
            const SelfSignedCertificate& c = f == NetFault::BadCertificate ? untrusted_ : trusted_;
            auto host =
                std::make_unique<LoopbackServer<httplib::SSLServer>>(c.cert.c_str(), c.key.c_str());
            serve(host->server, [this, f](const httplib::Request& req, httplib::Response& res) {
                record(f, req);
                answer(f, req, res);
            });
            if (!host->start()) return false;
            ports_[f] = host->port;
            hosts_.push_back(std::move(host));
        }
        return true;
    }

    void stop() {
        stopping_ = true;
        for (auto& h : hosts_) h->stop();
        if (plain_) plain_->stop();
    }

    // The certificate every host but BadCertificate presents: the client's extra CA file.
    std::filesystem::path caFile() const { return trusted_.cert; }
    // "127.0.0.1:<port>" of the host that shows `fault`.
    std::string host(NetFault fault) const { return "127.0.0.1:" + std::to_string(port(fault)); }
    // An https address on that host.
    std::string url(NetFault fault, const std::string& path) const {
        return "https://" + host(fault) + path;
    }
    int port(NetFault fault) const { return ports_.at(fault); }

    // Requests the host of `fault` received (Refused and Silent never record any).
    std::vector<RecordedRequest> requests(NetFault fault) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = requests_.find(fault);
        return it == requests_.end() ? std::vector<RecordedRequest>{} : it->second;
    }
    // Every request any host received, in no particular order.
    std::vector<RecordedRequest> allRequests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<RecordedRequest> all;
        for (const auto& [f, list] : requests_) all.insert(all.end(), list.begin(), list.end());
        return all;
    }

    // Visits to the plain-http host behind PlainRedirect: a client that follows the redirect
    // shows up here.
    std::atomic<int> plainVisits{0};

  private:
    template <typename Server, typename Handler>
    static void serve(Server& s, Handler handler) {
        s.Get(".*", handler);
        s.Post(".*", handler);
        s.Put(".*", handler);
        s.Delete(".*", handler);
    }

    void record(NetFault f, const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_[f].push_back({req.method, req.target, req.body});
    }

    void answer(NetFault f, const httplib::Request& req, httplib::Response& res) {
        switch (f) {
            case NetFault::Slow: {
                // Slow in real time (the client's limits are real time); think in small steps,
                // so stopping the server does not wait out the whole delay.
                const auto end =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(slowMs);
                while (!stopping_ && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                res.set_content(goodBody, goodType.c_str());
                break;
            }
            case NetFault::Truncated: {
                // Promise 4000 bytes, send the first part of a good-looking answer, then hang up.
                const std::string part = "{\"promised\": \"" + std::string(200, 'x');
                res.set_content_provider(4000, goodType.c_str(),
                                         [part](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0) sink.write(part.data(), part.size());
                                             return offset == 0 ? true : false;
                                         });
                break;
            }
            case NetFault::Huge:
                res.set_content(std::string(10 * 1024 * 1024, ' ') + goodBody, goodType.c_str());
                break;
            case NetFault::HtmlError:
                res.status = 500;
                res.set_content(
                    "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
                    "<body><h1>Internal Server Error</h1><p>The server is down for "
                    "maintenance.</p></body></html>",
                    "text/html; charset=utf-8");
                break;
            case NetFault::WrongType: {
                std::string bytes;
                for (int i = 0; i < 4096; ++i)
                    bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
                res.set_content(bytes, "application/octet-stream");
                break;
            }
            case NetFault::PlainRedirect:
                res.set_redirect(plain_->url(req.target));
                break;
            case NetFault::BadCertificate:
                res.set_content(goodBody, goodType.c_str());
                break;
            case NetFault::Refused:
            case NetFault::Silent:
                break;
        }
    }

    SelfSignedCertificate trusted_, untrusted_;
    SilentPort silent_;
    std::unique_ptr<LoopbackServer<>> plain_;
    std::vector<std::unique_ptr<LoopbackServer<httplib::SSLServer>>> hosts_;
    std::map<NetFault, int> ports_;
    mutable std::mutex mutex_;
    std::map<NetFault, std::vector<RecordedRequest>> requests_;
    std::atomic<bool> stopping_{false};
};

}  // namespace kb::testing
