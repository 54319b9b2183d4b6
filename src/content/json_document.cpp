#include "content/json_document.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/json_error.h"

namespace korvel {

namespace {

// Builds the JsonValue tree from the reader's events, keeping numbers as written and members in
// document order, and stops at kMaxDepth.
class TreeBuilder {
  public:
    explicit TreeBuilder(JsonValue& root) : root_(root) {}

    bool null() { return put(JsonValue::Kind::Null, {}); }
    bool boolean(bool value) { return put(JsonValue::Kind::Boolean, value ? "true" : "false"); }
    bool number_integer(std::int64_t value) { return put(JsonValue::Kind::Number, written(value)); }
    bool number_unsigned(std::uint64_t value) {
        return put(JsonValue::Kind::Number, written(value));
    }
    bool number_float(double /*value*/, const std::string& token) {
        // The reader puts the C locale's decimal point into the token in place of the "." it
        // read; the only other characters a JSON number has are digits, signs and "e".
        std::string text = token;
        for (char& c : text) {
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E'))
                c = '.';
        }
        return put(JsonValue::Kind::Number, std::move(text));
    }
    bool string(std::string& value) { return put(JsonValue::Kind::String, std::move(value)); }
    bool binary(nlohmann::json::binary_t& /*value*/) { return false; }  // not in JSON text

    bool start_object(std::size_t /*size*/) { return open(JsonValue::Kind::Object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/) { return open(JsonValue::Kind::Array); }
    bool end_array() { return close(); }

    bool key(std::string& key) {
        Frame& frame = frames_.back();
        auto& members = frame.value->children;
        if (frame.index) {
            const auto found = frame.index->find(key);
            if (found != frame.index->end()) {
                frame.slot = found->second;
                return true;
            }
        } else {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].key == key) {
                    frame.slot = i;
                    return true;
                }
            }
        }
        frame.slot = members.size();
        members.push_back({std::move(key), {}});
        if (frame.index) {
            frame.index->emplace(members.back().key, frame.slot);
        } else if (members.size() > kLinearSearchLimit) {
            // Large objects get an index so that repeated keys stay cheap to find.
            frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < members.size(); ++i)
                frame.index->emplace(members[i].key, i);
        }
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) {
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        std::string message = error.what();
        if (const auto end = message.find("] ");
            message.starts_with("[json.") && end != std::string::npos)
            message.erase(0, end + 2);
        error_ = "malformed JSON: " + message;
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    static constexpr std::size_t kLinearSearchLimit = 16;

    struct Frame {
        JsonValue* value;
        // Member that the next value fills (objects only).
        std::size_t slot = 0;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    template <class Integer>
    static std::string written(Integer value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

    // Where the next value goes: the root, a new array element, or the member of the last key.
    // Open containers are always the last thing added to their parent, so the pointers held in
    // `frames_` stay valid while their children grow.
    JsonValue& next() {
        if (frames_.empty())
            return root_;
        Frame& frame = frames_.back();
        auto& children = frame.value->children;
        if (frame.value->kind == JsonValue::Kind::Array) {
            children.emplace_back();
            return children.back().value;
        }
        return children[frame.slot].value;
    }

    bool put(JsonValue::Kind kind, std::string text) {
        next() = JsonValue{kind, std::move(text), {}};
        return true;
    }

    bool open(JsonValue::Kind kind) {
        if (frames_.size() >= JsonDocument::kMaxDepth) {
            error_ =
                "JSON nested deeper than " + std::to_string(JsonDocument::kMaxDepth) + " levels";
            return false;
        }
        JsonValue& value = next();
        value = JsonValue{kind, {}, {}};
        frames_.push_back(Frame{&value, 0, nullptr});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    JsonValue& root_;
    std::vector<Frame> frames_;
    std::string error_;
};

bool findPath(const JsonValue& value, const JsonValue* target, std::string& path) {
    if (&value == target)
        return true;
    for (std::size_t i = 0; i < value.children.size(); ++i) {
        const std::size_t mark = path.size();
        if (value.kind == JsonValue::Kind::Array)
            path.append("[").append(std::to_string(i)).append("]");
        else
            path.append("/").append(value.children[i].key);
        if (findPath(value.children[i].value, target, path))
            return true;
        path.resize(mark);
    }
    return false;
}

}  // namespace

JsonDocument JsonDocument::parse(std::string_view text) {
    // The reader takes a NUL byte for the end of the text; JSON has none outside escapes.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonError({}, "malformed JSON: NUL byte at offset " + std::to_string(nul));
    JsonDocument document;
    TreeBuilder builder(*document.root_);
    const char* begin = text.data();
    if (!nlohmann::json::sax_parse(begin, begin + text.size(), &builder))
        throw JsonError({}, builder.error().empty() ? "malformed JSON" : builder.error());
    return document;
}

JsonNode JsonDocument::root() const {
    return JsonNode(*this, root_.get());
}

std::string JsonDocument::pathOf(const JsonValue* value) const {
    std::string path;
    if (!findPath(*root_, value, path))
        return {};
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

}  // namespace korvel
