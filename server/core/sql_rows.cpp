#include "core/sql_rows.h"

#include <charconv>

#include "core/storage_error.h"

namespace korvel::server {

const SqlRows::Cell& SqlRows::cell(std::size_t row, std::size_t column) const {
    if (column >= columns_ || row >= size())
        throw StorageError("no cell " + std::to_string(row) + "," + std::to_string(column));
    return cells_[row * columns_ + column];
}

bool SqlRows::isNull(std::size_t row, std::size_t column) const {
    return !cell(row, column).has_value();
}

const std::string& SqlRows::text(std::size_t row, std::size_t column) const {
    static const std::string empty;
    const Cell& value = cell(row, column);
    return value ? *value : empty;
}

std::int64_t SqlRows::integer(std::size_t row, std::size_t column) const {
    const Cell& value = cell(row, column);
    if (!value)
        return 0;
    std::int64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, number);
    if (value->empty() || error != std::errc() || stop != end)
        throw StorageError("not an integer: " + value->substr(0, 32));
    return number;
}

}  // namespace korvel::server
