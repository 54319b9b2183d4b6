#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "content/json_value.h"

namespace korvel {

class JsonDocument;

// A lenient view of one place in a JsonDocument. Reading a key that is not there, or anything
// below such a key or below a JSON null, gives an absent node instead of failing, so a missing
// branch never fails by itself. Reading a key through a value that is neither an object nor
// null (or an index through a non-array) throws JsonError naming the key path.
class JsonNode {
  public:
    JsonNode(const JsonDocument& document, const JsonValue* value);

    JsonNode operator[](std::string_view key) const;
    JsonNode operator[](std::size_t index) const;

    bool isAbsent() const { return value_ == nullptr; }
    // Absent or a JSON null.
    bool isNull() const { return !value_ || value_->kind == JsonValue::Kind::Null; }
    bool isObject() const { return value_ && value_->kind == JsonValue::Kind::Object; }
    bool isArray() const { return value_ && value_->kind == JsonValue::Kind::Array; }
    // Null for an absent node.
    JsonValue::Kind kind() const { return value_ ? value_->kind : JsonValue::Kind::Null; }

    // Members of an object or elements of an array; 0 for anything else.
    std::size_t size() const { return isObject() || isArray() ? value_->children.size() : 0; }
    // Key of member `index` of an object, in document order.
    const std::string& keyAt(std::size_t index) const { return value_->children.at(index).key; }

    // The characters of a string, or the written form of a number or boolean; the empty text
    // for an array or object; absent for an absent node or a JSON null.
    std::optional<std::string> text() const;
    // A number as written, or a string that reads as a number ("." as decimal separator,
    // whatever the process locale); 0 for anything else.
    double number() const;

    // Key path of this node, e.g. "data/layouts[1]/infos/rotation".
    std::string path() const;

  private:
    JsonNode(const JsonDocument& document, const JsonValue* anchor, std::string missing);
    [[noreturn]] void throwKindMismatch(std::string segment, std::string_view wanted) const;

    const JsonDocument* document_;
    // Null when absent.
    const JsonValue* value_;
    // The nearest present value at or above this node, and the key path from there down to
    // this node when it is absent ("/key" and "[index]" segments).
    const JsonValue* anchor_;
    std::string missing_;
};

}  // namespace korvel
