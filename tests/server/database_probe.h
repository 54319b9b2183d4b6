#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace korvel::server::testing {

// Direct read access to the server's database (and writes that break it on purpose).
class DatabaseProbe {
  public:
    explicit DatabaseProbe(const std::filesystem::path& file);
    ~DatabaseProbe();
    DatabaseProbe(const DatabaseProbe&) = delete;
    DatabaseProbe& operator=(const DatabaseProbe&) = delete;

    // The first column of the first row of a query, as an integer.
    std::int64_t count(const std::string& sql);
    // The first column of every row, as text.
    std::vector<std::string> texts(const std::string& sql);
    void execute(const std::string& sql);

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace korvel::server::testing
