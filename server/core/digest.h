#pragma once

#include <string>
#include <string_view>

namespace korvel::server {

// Lower-case hexadecimal SHA-256 of bytes.
std::string sha256Hex(std::string_view bytes);

// A fresh random token of 16 bytes from the system's cryptographic generator, in hexadecimal.
std::string randomToken();

}  // namespace korvel::server
