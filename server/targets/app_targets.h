#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "targets/recognition_index.h"
#include "targets/stored_target.h"

namespace korvel::server {

// The targets of one application as queries see them: an immutable snapshot, replaced whole
// when targets are added or removed, so that a query keeps the one it started with.
struct AppTargets {
    std::vector<StoredTarget> targets;                   // in the index's slot order
    std::unordered_map<std::string, std::size_t> slots;  // target id -> slot
    std::unique_ptr<RecognitionIndex> index;
    // Of the ids and features in slot order: names the saved index that fits these targets.
    std::uint64_t signature = 0;

    const StoredTarget* find(const std::string& id) const {
        const auto it = slots.find(id);
        return it == slots.end() ? nullptr : &targets[it->second];
    }
};

}  // namespace korvel::server
