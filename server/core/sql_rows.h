#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::server {

// What a statement gave back: its rows, each cell as text (integers in decimal, blobs as their
// bytes) or null.
class SqlRows {
  public:
    using Cell = std::optional<std::string>;

    explicit SqlRows(std::size_t columns = 0) : columns_(columns) {}

    std::size_t size() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
    bool empty() const { return size() == 0; }

    bool isNull(std::size_t row, std::size_t column) const;
    // Empty for null.
    const std::string& text(std::size_t row, std::size_t column) const;
    // 0 for null; StorageError when the cell holds no integer.
    std::int64_t integer(std::size_t row, std::size_t column) const;

    // Filled by the backends.
    void add(Cell cell) { cells_.push_back(std::move(cell)); }

  private:
    const Cell& cell(std::size_t row, std::size_t column) const;

    std::size_t columns_;
    std::vector<Cell> cells_;
};

}  // namespace korvel::server
