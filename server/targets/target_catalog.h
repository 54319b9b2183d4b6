#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "targets/app_targets.h"
#include "targets/target_store.h"

namespace korvel::server {

// The targets every application's queries search, kept up to date with the target store. The
// first `refresh` loads each application's saved index (or builds it once and saves it); from
// `start` on, a worker polls the store's generation and builds the snapshot of every
// application whose targets changed, then swaps it in. A query takes the current snapshot
// under a lock held only to copy a pointer: building never holds it, so adding or removing
// targets never holds up a query.
class TargetCatalog {
  public:
    struct Options {
        std::chrono::milliseconds poll{250};
        // Runs on the worker while an application's new snapshot is being built, before it is
        // swapped in.
        std::function<void(const std::string& app)> whileBuilding;
    };

    TargetCatalog(const TargetStore& store, Options options);
    explicit TargetCatalog(const TargetStore& store) : TargetCatalog(store, Options{}) {}
    ~TargetCatalog();
    TargetCatalog(const TargetCatalog&) = delete;
    TargetCatalog& operator=(const TargetCatalog&) = delete;

    void start();
    void stop();

    // Null when the application has no target.
    std::shared_ptr<const AppTargets> targets(const std::string& app) const;
    // Brings every application up to date with the store now, on the caller's thread.
    void refresh();
    // How many snapshots were built rather than loaded from a saved index.
    int builds() const { return builds_; }

    static std::filesystem::path indexFile(const std::filesystem::path& folder,
                                           const std::string& app, std::uint64_t signature);

  private:
    std::shared_ptr<const AppTargets> snapshot(const std::string& app,
                                               std::vector<StoredTarget> targets);
    void run();

    const TargetStore& store_;
    Options options_;
    mutable std::mutex snapshotsMutex_;
    std::map<std::string, std::shared_ptr<const AppTargets>> snapshots_;
    std::mutex refreshMutex_;  // one refresh at a time; never taken by queries
    std::int64_t generation_ = -1;
    std::atomic<int> builds_{0};
    std::mutex stopMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace korvel::server
