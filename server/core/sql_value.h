#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace korvel::server {

// Bytes bound as a binary value (a BLOB, a bytea), not as text.
struct SqlBlob {
    std::string_view bytes;
};

// A value bound to a statement's parameter $N. Texts and blobs are views: the caller keeps them
// alive while the statement runs.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string_view, SqlBlob>;

inline SqlValue nullable(const std::optional<std::int64_t>& value) {
    return value ? SqlValue(*value) : SqlValue(nullptr);
}

inline SqlValue nullable(const std::optional<std::string>& value) {
    return value ? SqlValue(std::string_view(*value)) : SqlValue(nullptr);
}

}  // namespace korvel::server
