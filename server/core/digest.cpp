/*
 * Turns bytes into SHA-256 digests and random bytes into tokens, both written as hexadecimal text,
 * and throws when OpenSSL reports a failure.
 */
#include "core/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace korvel::server {
namespace {

// The high half of each byte comes first: 0xAF gives "af", 0x05 gives "05".
std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // EVP_Digest set size to 32, so the text has 64 characters, not the whole array's length.
    return hex(digest.data(), size);
}

// Sixteen bytes give 32 characters.
std::string randomToken() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return hex(bytes.data(), bytes.size());
}

}  // namespace korvel::server
