#pragma once

#include <filesystem>

namespace korvel::testing {

// Writes a fresh EC key and a self-signed certificate for 127.0.0.1 as PEM files into `folder`
// ("key.pem", "cert.pem"): a TLS peer that no client trusts. Throws on failure.
struct SelfSignedCertificate {
    explicit SelfSignedCertificate(const std::filesystem::path& folder);

    std::filesystem::path keyFile;
    std::filesystem::path certificateFile;
};

}  // namespace korvel::testing
