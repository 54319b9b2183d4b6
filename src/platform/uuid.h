#pragma once

#include <string>
#include <string_view>

namespace korvel {

// A new random (version 4) UUID in its lower-case 36-character text form, from the system's
// cryptographic random source.
std::string randomUuid();

// True for the 36-character lower-case text form of a UUID.
bool isUuid(std::string_view text);

}  // namespace korvel
