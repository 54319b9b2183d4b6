#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace korvel::server {

// korvel-server targets add|remove|list: edits the target store of a data folder, which a
// running server picks up by itself. Returns the exit code: 0 done, 1 refused or failed (with
// one clear line on `err`), 2 bad arguments.
int runTargetsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvel::server
