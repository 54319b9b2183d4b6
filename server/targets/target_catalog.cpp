/*
 * Keeps one read-only snapshot per application and replaces the whole map when the store's
 * generation changes. A refresh groups the stored targets by application, reuses a snapshot whose
 * signature still matches, and otherwise loads or builds an index whose file name carries that
 * signature. One mutex serialises refreshes, another guards the snapshot map during a lookup or
 * swap, and a third serves the worker's start and stop. A reader's shared pointer keeps its
 * snapshot alive after a swap.
 */
#include "targets/target_catalog.h"

#include <cstdio>
#include <iostream>

namespace korvel::server {
namespace {

// Depends on the order of the targets as well as their content, because an index refers to targets
// by their position in this list.
std::uint64_t signatureOf(const std::vector<StoredTarget>& targets) {
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::string_view bytes) {
        for (const char c : bytes) {
            h ^= static_cast<std::uint8_t>(c);
            h *= 1099511628211ull;
        }
        // Closes each field, so that "ab" followed by "c" is not mixed as the same byte sequence
        // as "a" followed by "bc".
        h ^= 0xff;
        h *= 1099511628211ull;
    };
    for (const StoredTarget& t : targets) {
        mix(t.id);
        mix(std::to_string(t.featuresHash));
    }
    return h;
}

// "{app}-{16 hex digits}.idx", or the ".trees" file an earlier kind of index kept beside it.
bool isIndexOf(std::string_view name, const std::string& app) {
    if (name.ends_with(".trees"))
        name.remove_suffix(6);
    // The exact length keeps applications with a common prefix apart: for "shop" a name has 4 + 1
    // + 16 + 4 = 25 characters, so "shop-eu" files, with 28, do not match.
    if (!name.ends_with(".idx") || name.size() != app.size() + 1 + 16 + 4 ||
        !name.starts_with(app + "-")) {
        return false;
    }
    const std::string_view hex = name.substr(app.size() + 1, 16);
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

TargetCatalog::TargetCatalog(const TargetStore& store, Options options)
    : store_(store), options_(std::move(options)) {}

TargetCatalog::~TargetCatalog() {
    // Destroying a thread that is still joinable would terminate the process.
    stop();
}

std::filesystem::path TargetCatalog::indexFile(const std::filesystem::path& folder,
                                               const std::string& app, std::uint64_t signature) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(signature));
    return folder / "index" / (app + "-" + hex + ".idx");
}

void TargetCatalog::start() {
    std::lock_guard lock(stopMutex_);
    if (worker_.joinable())
        return;
    stopping_ = false;
    worker_ = std::thread([this] { run(); });
}

void TargetCatalog::stop() {
    {
        std::lock_guard lock(stopMutex_);
        // Set under the mutex the worker waits with, so the notification cannot fall between its
        // test of the flag and its sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void TargetCatalog::run() {
    std::unique_lock lock(stopMutex_);
    // `wait_for` returns the flag: false after a full poll interval, which leads to a refresh, and
    // true on stopping, which ends the loop.
    while (!wake_.wait_for(lock, options_.poll, [this] { return stopping_; })) {
        // Released during the refresh so that `stop` can set the flag meanwhile; its join still
        // waits for that refresh to end.
        lock.unlock();
        try {
            refresh();
        } catch (const std::exception& error) {
            std::cerr << "korvel-server: targets not refreshed: " << error.what() << "\n";
        }
        lock.lock();
    }
}

std::shared_ptr<const AppTargets> TargetCatalog::targets(const std::string& app) const {
    std::lock_guard lock(snapshotsMutex_);
    const auto it = snapshots_.find(app);
    return it == snapshots_.end() ? nullptr : it->second;
}

void TargetCatalog::refresh() {
    std::lock_guard refreshing(refreshMutex_);
    // Read before the targets: a change landing between the two reads leaves the older number
    // recorded, so the next refresh looks again.
    const std::int64_t generation = store_.generation();
    if (generation == generation_)
        return;
    std::map<std::string, std::vector<StoredTarget>> byApp;
    for (StoredTarget& t : store_.all())
        byApp[t.app].push_back(std::move(t));
    std::map<std::string, std::shared_ptr<const AppTargets>> next;
    for (auto& [app, targets] : byApp) {
        const auto current = this->targets(app);
        if (current && current->signature == signatureOf(targets)) {
            next[app] = current;
            continue;
        }
        // Called only when a snapshot is being replaced, not for an application's first one.
        // `refreshMutex_` is held here, so the callback must not call `refresh`; `targets` still
        // returns the old snapshot.
        if (options_.whileBuilding && current)
            options_.whileBuilding(app);
        next[app] = snapshot(app, std::move(targets));
    }
    {
        std::lock_guard lock(snapshotsMutex_);
        // Applications without targets are absent from `next` and so disappear. The old map is
        // released at the end of the function, after this lock.
        snapshots_.swap(next);
    }
    // Recorded last, so a refresh that throws is tried again at the next poll.
    generation_ = generation;
}

std::shared_ptr<const AppTargets> TargetCatalog::snapshot(const std::string& app,
                                                          std::vector<StoredTarget> targets) {
    auto out = std::make_shared<AppTargets>();
    out->signature = signatureOf(targets);
    out->targets = std::move(targets);
    for (std::size_t slot = 0; slot < out->targets.size(); ++slot)
        out->slots.emplace(out->targets[slot].id, slot);
    const auto file = indexFile(store_.folder(), app, out->signature);
    const auto began = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - began)
            .count();
    };
    // The signature in the file name ties a saved index to these targets in this order; the count
    // is a further check.
    out->index = RecognitionIndex::load(file, out->targets.size());
    if (out->index) {
        std::cerr << "korvel-server: " << out->targets.size() << " targets of " << app
                  << " loaded from the saved index in " << elapsed() << " ms\n";
        return out;
    }
    // Only the features the index holds stay in memory; verification reads the rest.
    std::vector<FeatureSet> strongest(out->targets.size());
    // Pointers into `strongest`, which is sized beforehand and never grows, so they stay valid
    // until the index is built.
    std::vector<const FeatureSet*> slots;
    for (std::size_t slot = 0; slot < out->targets.size(); ++slot) {
        if (auto features = store_.features(out->targets[slot].featuresHash)) {
            // Stored features are sorted strongest first, so cutting the tail keeps the best.
            // Keypoints and descriptors must be cut to the same count.
            const std::size_t keep = std::min(
                features->size(), RecognitionIndex::featuresPerTarget(out->targets.size()));
            features->keypoints.resize(keep);
            features->descriptors.resize(keep * FeatureSet::kDescriptorBytes);
            strongest[slot] = std::move(*features);
        } else {
            std::cerr << "korvel-server: features of target " << out->targets[slot].id
                      << " are missing from "
                      << store_.featuresFile(out->targets[slot].featuresHash)
                      << ": it cannot be recognised\n";
        }
        // A target without features still takes its place, empty; skipping it would shift every
        // later slot against `out->targets`.
        slots.push_back(&strongest[slot]);
    }
    out->index = std::make_unique<RecognitionIndex>(slots);
    ++builds_;
    std::cerr << "korvel-server: " << out->targets.size() << " targets of " << app << " indexed in "
              << elapsed() << " ms\n";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Indexes of earlier sets of this application's targets are of no further use.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        if (isIndexOf(entry.path().filename().string(), app))
            std::filesystem::remove(entry.path(), ec);
    }
    // A failed save costs only a rebuild later: the snapshot in memory is returned either way.
    if (!out->index->save(file))
        std::cerr << "korvel-server: the target index cannot be saved to " << file
                  << ": it will be built again at the next start\n";
    return out;
}

}  // namespace korvel::server
