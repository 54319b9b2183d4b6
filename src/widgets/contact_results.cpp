/*
 * Turns the plug-in's JSON answer into a checked 32-bit result.
 */
#include "widgets/contact_results.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace korvel {

ContactResults ContactResults::fromJson(std::string_view text) {
    // With exceptions turned off, broken text gives a value that is not an object and ends in the
    // throw below.
    const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
    if (!answer.is_object() || answer.size() != 1 || !answer.contains("result") ||
        !answer["result"].is_number_integer())
        throw std::runtime_error("contacts plug-in answer is not {\"result\": integer}: " +
                                 std::string(text));
    // Read as 64 bits first, so 2147483648 is refused instead of wrapping.
    const auto value = answer["result"].get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("contacts plug-in result out of range: " + std::string(text));
    return {static_cast<std::int32_t>(value)};
}

}  // namespace korvel
