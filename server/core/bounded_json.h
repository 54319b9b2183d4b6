#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel::server {

enum class JsonFailure { Malformed, TooDeep };

// Parses JSON whose objects and arrays nest at most maxDepth levels. Deeper input is refused
// while it is read, before any of it is built, so nothing later recurses over an unbounded tree.
std::optional<nlohmann::json> parseBoundedJson(std::string_view text, std::size_t maxDepth,
                                               JsonFailure& failure);
std::optional<nlohmann::ordered_json> parseBoundedOrderedJson(std::string_view text,
                                                              std::size_t maxDepth,
                                                              JsonFailure& failure);

}  // namespace korvel::server
