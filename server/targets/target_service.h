#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/multipart_form.h"

namespace korvel::server {

class TargetStore;
class TargetCatalog;
class TargetRecognizer;

// What the server answers a recognition request with.
struct RecognitionAnswer {
    int status = 200;
    nlohmann::ordered_json body;
};

// The recognition side of the server: the target store of the data folder, with the content
// folder's marker pictures added to it at start, the catalog that keeps the queries' snapshots
// up to date, and the recogniser. The start-up work (extracting new content pictures, loading
// the index) runs on a thread of its own, so that the server answers its other routes at once;
// until it is done, recognition requests get 503.
class TargetService {
  public:
    static constexpr std::size_t kQueryBodyLimit = 2 << 20;  // 2 MiB

    TargetService(const std::filesystem::path& content, const std::filesystem::path& data);
    ~TargetService();
    TargetService(const TargetService&) = delete;
    TargetService& operator=(const TargetService&) = delete;

    // The search result of the best verified target, {"status":"none"}, or a 4xx. `base` is the
    // public address the features URL starts with.
    RecognitionAnswer recognise(const std::string& app, const MultipartForm& form,
                                const std::string& base) const;
    // The stored features file of a target, when the application has it.
    std::optional<std::filesystem::path> featuresFile(const std::string& app,
                                                      const std::string& id) const;

  private:
    std::unique_ptr<TargetStore> store_;
    std::unique_ptr<TargetCatalog> catalog_;
    std::unique_ptr<TargetRecognizer> recognizer_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stopping_{false};
    std::thread loader_;
};

}  // namespace korvel::server
