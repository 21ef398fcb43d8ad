#pragma once

// A self-signed certificate for 127.0.0.1, made at test time by the openssl command, so a
// loopback HTTPS server can be trusted through an extra CA file.

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace kb::testing
