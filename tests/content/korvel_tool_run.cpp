/*
 * Runs the built command line tool as a child process, waits for it to end and returns its exit
 * status and both outputs. The standard streams are tied to files, so the child can write any
 * amount while the parent only waits, and the outputs are read once it has ended. The output files
 * have fixed names in the scratch folder: a second run there overwrites the first, and runs at the
 * same time need separate folders.
 */
#include "korvel_tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace korvel::testing {

namespace fs = std::filesystem;

fs::path korvelBuildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? fs::path(dir) : fs::path();
}

ToolRun runKorvelTool(const std::vector<std::string>& args, const fs::path& input,
                      const fs::path& scratch) {
    const fs::path outFile = scratch / "tool-out.txt";
    const fs::path errFile = scratch / "tool-err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> argv = {(korvelBuildDir() / "src/tools/korvel-tool").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The pointers lead into the strings of argv, so argv must not change between this loop and
    // the spawn. The null added after it ends the list, as posix_spawn requires.
    for (auto& arg : argv)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    ToolRun run;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Nothing was started, so there is no child to wait for; run still holds its initial status of
    // -1 and empty outputs.
    if (rc != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = read(outFile);
    run.err = read(errFile);
    return run;
}

}  // namespace korvel::testing
