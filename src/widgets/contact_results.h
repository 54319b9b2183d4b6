#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

// The contacts plug-in's answer to adding a contact.
struct ContactResults {
    std::int32_t result = 0;

    // Reads a JSON object whose only member "result" is an integer; throws std::runtime_error
    // on any other text.
    static ContactResults fromJson(std::string_view text);
};

}  // namespace korvel
