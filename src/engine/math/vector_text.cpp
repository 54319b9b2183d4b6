#include "engine/math/vector_text.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace korvel {

namespace {

std::string component(float value) {
    // -0.04 shows as "0.0", as a rounded zero should.
    if (std::fabs(value) < 0.05f)
        value = 0.0f;
    // Wide enough for the largest float written in full.
    char buffer[64];
    char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

std::string components(std::initializer_list<float> values) {
    std::string text = "(";
    for (const float v : values) {
        if (text.size() > 1)
            text += ", ";
        text += component(v);
    }
    return text + ")";
}

}  // namespace

std::string toText(Vector2 v) {
    return components({v.x, v.y});
}

std::string toText(Vector3 v) {
    return components({v.x, v.y, v.z});
}

std::string toText(Quaternion q) {
    return components({q.x, q.y, q.z, q.w});
}

}  // namespace korvel
