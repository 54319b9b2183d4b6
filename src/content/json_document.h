#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "content/json_node.h"
#include "content/json_value.h"

namespace korvel {

// A parsed JSON text. Nodes read from it (`root()`) must not outlive it.
class JsonDocument {
  public:
    // Deeper documents are refused: no description of ours comes near, and it keeps every walk
    // over the tree shallow.
    static constexpr std::size_t kMaxDepth = 256;

    // Throws JsonError for a malformed text (the whole text must be one JSON value) or one
    // nested deeper than kMaxDepth.
    static JsonDocument parse(std::string_view text);

    JsonNode root() const;
    const JsonValue& rootValue() const { return *root_; }

    // Key path of `value` inside this document, e.g. "data/layouts[1]/infos"; empty for the root.
    // Searched for, so meant for error messages.
    std::string pathOf(const JsonValue* value) const;

  private:
    JsonDocument() : root_(std::make_unique<JsonValue>()) {}

    // Held apart so that nodes keep pointing at it when the document moves.
    std::unique_ptr<JsonValue> root_;
};

}  // namespace korvel
