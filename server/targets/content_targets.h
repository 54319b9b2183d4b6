#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "targets/target_store.h"

namespace korvel::server {

// Adds the marker pictures of a content folder ("targets/targets.json" and the pictures it
// names) to the target store, for every application of the folder ("apps/{app}.json"). Targets
// the store already holds are left as they are, so a restart extracts nothing again. Returns one
// line per entry that could not be added. Stops between two pictures once `stopping` says so.
std::vector<std::string> importContentTargets(TargetStore& store,
                                              const std::filesystem::path& content,
                                              const std::function<bool()>& stopping);

}  // namespace korvel::server
