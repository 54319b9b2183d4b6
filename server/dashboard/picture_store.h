#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/database.h"

namespace korvel::server {

// A candidate picture sent by a client, as the list shows it.
struct PictureEntry {
    std::int64_t id = 0;
    std::string receivedAt;  // UTC text
    std::string udid;
    std::string interfaceName;
    std::int64_t frameCount = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytes = 0;
};

struct PictureList {
    static constexpr std::int64_t kPerPage = 24;

    std::int64_t total = 0;
    std::int64_t page = 1;
    std::vector<PictureEntry> pictures;  // newest first
};

// The candidate pictures and their thumbnails, made on first demand and kept for the latest
// kKeptThumbnails pictures asked. Every statement binds its values; a failed query throws
// StorageError.
class PictureStore {
  public:
    static constexpr std::size_t kKeptThumbnails = 256;

    explicit PictureStore(Database& database) : database_(database) {}

    // Page 1 holds the newest; a page past the last is empty.
    PictureList pictures(std::int64_t page);
    // The picture's PNG as it was received; nullopt when there is none.
    std::optional<std::string> picture(std::int64_t id);
    // nullopt when there is no such picture or it cannot be shown small.
    std::optional<std::string> thumbnail(std::int64_t id);

  private:
    Database& database_;
    std::mutex thumbnailsMutex_;  // one decode at a time: a large picture takes much memory
    std::map<std::int64_t, std::optional<std::string>> thumbnails_;
    std::list<std::int64_t> recent_;  // most recently made last
};

}  // namespace korvel::server
