#pragma once

#include <filesystem>
#include <string>

namespace korvel {

// A fresh private folder under the system's temporary folder, removed with its content when
// destroyed.
class TempFolder {
  public:
    // Throws std::runtime_error when it cannot be made.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace korvel
