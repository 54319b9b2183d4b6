/*
 * Both public functions run one template, which has nlohmann's parser call a guard on its events
 * and turns the two ways of failing into a JsonFailure. On success, failure keeps the value the
 * caller gave it.
 */
#include "core/bounded_json.h"

namespace korvel::server {
namespace {

// Thrown from the parser callback to stop at the first level past the bound.
struct DepthExceeded {};

template <class Json>
std::optional<Json> parseBounded(std::string_view text, std::size_t maxDepth,
                                 JsonFailure& failure) {
    // With maxDepth 4, four nested arrays open at depths 0 to 3 and pass; a fifth arrives with
    // depth 4 and throws.
    const auto guard = [maxDepth](int depth, nlohmann::json::parse_event_t event, Json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        // The callback's depth counts the containers already open around this one.
        if (opens && static_cast<std::size_t>(depth) >= maxDepth)
            throw DepthExceeded{};
        return true;
    };
    try {
        // The false turns off the parser's own exceptions, so malformed text comes back as a
        // discarded value, while DepthExceeded still passes through to the catch.
        Json value = Json::parse(text, guard, false);
        if (value.is_discarded()) {
            failure = JsonFailure::Malformed;
            return std::nullopt;
        }
        return value;
    } catch (const DepthExceeded&) {
        failure = JsonFailure::TooDeep;
        return std::nullopt;
    }
}

}  // namespace

std::optional<nlohmann::json> parseBoundedJson(std::string_view text, std::size_t maxDepth,
                                               JsonFailure& failure) {
    return parseBounded<nlohmann::json>(text, maxDepth, failure);
}

std::optional<nlohmann::ordered_json> parseBoundedOrderedJson(std::string_view text,
                                                              std::size_t maxDepth,
                                                              JsonFailure& failure) {
    return parseBounded<nlohmann::ordered_json>(text, maxDepth, failure);
}

}  // namespace korvel::server
