#include "engine/math/number_text.h"

#include <charconv>

namespace korvel {

namespace {

template <class Number>
std::string shortest(Number value) {
    // Wide enough for the longest shortest form of a double, "-2.2250738585072014e-308".
    char buffer[32];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::string toText(float value) {
    return shortest(value);
}

std::string toText(double value) {
    return shortest(value);
}

}  // namespace korvel
