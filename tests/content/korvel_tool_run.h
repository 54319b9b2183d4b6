#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::testing {

struct ToolRun {
    // Exit status; -1 when the tool could not start or did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

// The build folder that ctest names in KORVEL_BUILD_DIR; empty when unset.
std::filesystem::path korvelBuildDir();

// Runs the built korvel-tool with `args` and standard input read from `input`; its output
// streams are kept in `scratch`.
ToolRun runKorvelTool(const std::vector<std::string>& args, const std::filesystem::path& input,
                      const std::filesystem::path& scratch);

}  // namespace korvel::testing
