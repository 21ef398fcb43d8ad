#pragma once

// A self-signed certificate for 127.0.0.1, made at test time by the openssl command, so a
// loopback HTTPS server can be trusted through an extra CA file.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace kb::testing {

struct LoopbackCertificate {
    std::filesystem::path cert, key;
    // Writes cert.pem and key.pem into `dir`; false when openssl is missing or fails.
    bool make(const std::filesystem::path& dir) {
        cert = dir / "cert.pem";
        key = dir / "key.pem";
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

// One certificate for the whole test run, made at first use in a folder of its own that goes
// with the process: for loopback HTTPS hosts that stand in for picture hosts, which the game
// reaches over https only. Empty paths when openssl failed (the host then fails to start).
inline const LoopbackCertificate& sharedLoopbackCertificate() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("kellaby-test-certificate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    static const LoopbackCertificate made = [] {
        LoopbackCertificate c;
        c.make(dir);
        return c;
    }();
    static const struct Cleanup {
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup;
    return made;
}

}  // namespace kb::testing
