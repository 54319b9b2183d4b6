/*
 * Walks a parsed document by key or index: each step gives a new node that points into the
 * document's tree and copies no value. Once a step finds nothing, the node keeps the last present
 * value as its anchor and gathers the further segments as text. path() joins these to the anchor's
 * own path, which is how error messages can name a place that does not exist.
 */
#include "content/json_node.h"

#include <string>
#include <utility>

#include "content/json_document.h"
#include "content/json_error.h"
#include "content/number_text.h"

namespace korvel {

namespace {

std::string_view kindName(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Boolean:
            return "a boolean";
        case JsonValue::Kind::Number:
            return "a number";
        case JsonValue::Kind::String:
            return "a string";
        case JsonValue::Kind::Array:
            return "an array";
        case JsonValue::Kind::Object:
            return "an object";
    }
    return "?";
}

// Segments are built by appending: g++ 12 warns falsely (-Wrestrict) on `literal + string` in
// optimised builds.
std::string indexSegment(std::size_t index) {
    std::string segment = "[";
    segment.append(std::to_string(index)).append("]");
    return segment;
}

std::string keySegment(std::string_view key) {
    std::string segment = "/";
    segment.append(key);
    return segment;
}

}  // namespace

JsonNode::JsonNode(const JsonDocument& document, const JsonValue* value)
    : document_(&document), value_(value), anchor_(value) {}

JsonNode::JsonNode(const JsonDocument& document, const JsonValue* anchor, std::string missing)
    : document_(&document), value_(nullptr), anchor_(anchor), missing_(std::move(missing)) {}

JsonNode JsonNode::operator[](std::string_view key) const {
    if (isNull()) {
        // A present JSON null is its own anchor with an empty missing_, so these lines serve it
        // and an absent node alike: "/a" followed by key "b" gives "/a/b".
        std::string missing = missing_;
        missing.append("/").append(key);
        return JsonNode(*document_, anchor_, std::move(missing));
    }
    if (value_->kind != JsonValue::Kind::Object)
        throwKindMismatch(keySegment(key), "an object");
    for (const auto& member : value_->children) {
        if (member.key == key)
            return JsonNode(*document_, &member.value);
    }
    return JsonNode(*document_, value_, keySegment(key));
}

JsonNode JsonNode::operator[](std::size_t index) const {
    if (isNull())
        return JsonNode(*document_, anchor_, missing_ + indexSegment(index));
    if (value_->kind != JsonValue::Kind::Array)
        throwKindMismatch(indexSegment(index), "an array");
    if (index < value_->children.size())
        return JsonNode(*document_, &value_->children[index].value);
    return JsonNode(*document_, value_, indexSegment(index));
}

std::optional<std::string> JsonNode::text() const {
    if (isNull())
        return std::nullopt;
    return value_->text;
}

double JsonNode::number() const {
    if (!value_ ||
        (value_->kind != JsonValue::Kind::Number && value_->kind != JsonValue::Kind::String))
        return 0.0;
    // A string that does not read as a number gives 0 as well, so callers cannot tell it from a
    // written 0.
    return readNumber(value_->text).value_or(0.0);
}

std::string JsonNode::path() const {
    std::string path = document_->pathOf(anchor_) + missing_;
    // The root's path is empty, so a key missing right below it gives "/type" at first; dropping
    // the slash leaves "type".
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

void JsonNode::throwKindMismatch(std::string segment, std::string_view wanted) const {
    // A temporary absent node one step below this one, so that the message names the key or index
    // asked for, not the value it was read through.
    JsonNode below(*document_, value_, std::move(segment));
    throw JsonError(below.path(), "read through " + std::string(kindName(value_->kind)) + ", not " +
                                      std::string(wanted));
}

}  // namespace korvel
