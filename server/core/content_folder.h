#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::server {

// A content file exists but cannot be read as JSON.
class ContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Read access to a content folder: apps/{app}.json, markers/{target}.json,
// cardholders/{email}.json, games/{layer id}.json and media/. Files are read at each request, so
// the folder can be edited while the server runs. Names from a request only ever select a file
// below its folder. One rule for symbolic links in every folder: they are followed, and the file
// they lead to must lie inside that folder (itself resolved, so the folder may be a link).
class ContentFolder {
  public:
    explicit ContentFolder(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    std::optional<nlohmann::ordered_json> application(std::string_view appName) const;
    std::optional<nlohmann::ordered_json> marker(std::string_view targetId) const;
    // Looked up case-insensitively: the address comes from OCR.
    std::optional<nlohmann::ordered_json> cardHolder(std::string_view email) const;
    std::optional<nlohmann::ordered_json> game(std::string_view layerId) const;

    // The regular file inside media/ named by the segments, or nullopt.
    std::optional<std::filesystem::path> mediaFile(const std::vector<std::string>& segments) const;

    // True for a name that may select a file: no separators, no leading ".", no NUL.
    static bool isSafeName(std::string_view name);

  private:
    std::optional<nlohmann::ordered_json> readJson(std::string_view folder,
                                                   std::string_view name) const;
    // The regular file root/folder/names..., links followed, when it lies inside root/folder.
    std::optional<std::filesystem::path> resolve(std::string_view folder,
                                                 const std::vector<std::string>& names) const;

    std::filesystem::path root_;
};

}  // namespace korvel::server
