#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vision/feature_cache.h"
#include "targets/stored_target.h"

struct sqlite3;

namespace korvel::server {

// The target store cannot be opened or written.
class TargetStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The recognition targets of every application, in a data folder: their records in an SQLite
// database ("targets.db", WAL, so that the command line may add targets while the server reads
// them) and their features, extracted once, in "features/" under the picture's content hash.
// Every change raises the store's generation, which a running server polls.
class TargetStore {
  public:
    // The picture's features, at most this many, are kept strongest first.
    static constexpr int kMaxFeatures = 1200;
    // A picture with fewer features cannot be verified by a homography.
    static constexpr int kMinFeatures = 40;

    struct NewTarget {
        std::string app;
        std::string id;
        std::string name;
        std::string metadata;
        double width = 0.0;
        double height = 0.0;
    };

    // The features a target is stored with: those of its reference picture, strongest first.
    struct Extracted {
        int referenceWidth = 0;
        int referenceHeight = 0;
        FeatureSet features;
    };
    static Extracted extract(const GrayImage& picture);

    explicit TargetStore(const std::filesystem::path& folder);
    ~TargetStore();
    TargetStore(const TargetStore&) = delete;
    TargetStore& operator=(const TargetStore&) = delete;

    // Extracts the features of a PNG or JPEG picture and stores the target. An empty text on
    // success, otherwise why nothing was stored (a clear sentence for the command line).
    std::string add(const NewTarget& target, std::span<const std::uint8_t> picture);
    // Stores a target whose features are already known (sorted strongest first).
    std::string addWithFeatures(const NewTarget& target, int referenceWidth, int referenceHeight,
                                const FeatureSet& features);
    bool remove(const std::string& app, const std::string& id);
    bool contains(const std::string& app, const std::string& id) const;

    std::vector<StoredTarget> list(const std::string& app) const;
    std::vector<StoredTarget> all() const;
    std::int64_t generation() const;

    std::optional<FeatureSet> features(std::uint64_t hash) const;
    // The features file as it is stored, for clients that track the target themselves.
    std::filesystem::path featuresFile(std::uint64_t hash) const;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    void execute(const char* sql) const;
    std::string insert(const NewTarget& target, int referenceWidth, int referenceHeight,
                       std::uint64_t hash, int featureCount);
    std::vector<StoredTarget> select(const char* sql, const std::string* app) const;

    std::filesystem::path folder_;
    FeatureCache features_;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
};

}  // namespace korvel::server
