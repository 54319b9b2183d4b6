#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// One value of a JSON document as it was written. Numbers keep their written text, so that
// reading one as text gives back what the author wrote; object members stay in document order
// (a repeated key keeps its first place and its last value).
struct JsonValue {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };
    struct Member;

    Kind kind = Kind::Null;
    // The characters of a string, the written form of a number, "true" or "false".
    std::string text;
    // Members of an object, or elements of an array (with empty keys).
    std::vector<Member> children;
};

struct JsonValue::Member {
    std::string key;
    JsonValue value;
};

}  // namespace korvel
