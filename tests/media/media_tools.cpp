/*
 * Runs command-line tools to make test media, caches the results on disk and offers small helpers
 * for reading, writing and measuring them. madeWithFfmpeg names each file after its recipe and
 * calls runFfmpeg only when that file does not exist yet; runFfmpeg adds its fixed options and
 * hands the command to runTool, which starts the process and waits for it.
 */
#include "media/media_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

extern char** environ;

namespace korvel::testing {

bool runTool(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings in `arguments`, which must hold at least the program's name;
    // posix_spawnp looks that name up in PATH and needs the list to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Their chatter on standard output is not wanted; errors still show on standard error.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    // A tool killed by a signal has no exit status, so WIFEXITED must be tested first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-loglevel",
                                     "error",  "-nostdin",     "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runTool(command);
}

std::filesystem::path madeWithFfmpeg(const std::string& name,
                                     const std::vector<std::string>& arguments) {
    namespace fs = std::filesystem;
    const char* build = std::getenv("KORVEL_BUILD_DIR");
    const fs::path folder =
        (build && *build ? fs::path(build) : fs::temp_directory_path()) / "korvel-test-media";
    // The arguments are part of the name, so that a changed recipe never finds an old file.
    std::string recipe;
    // The line break keeps the borders between arguments: {"a", "bc"} and {"ab", "c"} give
    // different recipes.
    for (const std::string& a : arguments)
        recipe += a + '\n';
    // "clip.mp4" becomes "clip-<hash>.mp4". The extension stays last, here and in the partial
    // name, because ffmpeg chooses the container from it.
    const fs::path target = folder / (fs::path(name).stem().string() + "-" +
                                      std::to_string(std::hash<std::string>{}(recipe)) +
                                      fs::path(name).extension().string());
    std::error_code ec;
    if (fs::exists(target, ec))
        return target;
    fs::create_directories(folder, ec);
    // Made under a name of its own, then renamed, so that a parallel test never sees half a file.
    const fs::path partial =
        folder / ("partial-" + std::to_string(::getpid()) + "-" + target.filename().string());
    std::vector<std::string> command = arguments;
    command.push_back(partial.string());
    if (!runFfmpeg(command))
        return {};
    fs::rename(partial, target, ec);
    return ec ? fs::path() : target;
}

std::filesystem::path droppedFramesVideo() {
    // The filter drops every picture whose number ends in 9, from 9 to 79, and the vfr mode keeps
    // the gaps instead of filling them with repeated pictures.
    return madeWithFfmpeg("dropped.mp4",
                          {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=2.7", "-vf",
                           "select='not(eq(mod(n,10),9))'", "-vsync", "vfr", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p"});
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

double zeroCrossingFrequency(const std::vector<float>& mono, int sampleRate) {
    // Crossings count only past a tenth of the peak, so that the near-silent padding some
    // encoders put first does not add any.
    float peak = 0.0f;
    for (const float s : mono)
        peak = std::max(peak, std::abs(s));
    const float threshold = peak * 0.1f;
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    bool below = false;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        // A crossing needs a sample below the negative threshold and then one above the positive
        // threshold, so small ripples around zero are not counted.
        if (mono[i] < -threshold) {
            below = true;
        } else if (below && mono[i] > threshold) {
            below = false;
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Fewer than two crossings span no full period, and the division below would be by zero.
    // Silence ends here too.
    if (crossings < 2)
        return 0.0;
    // n crossings enclose n - 1 periods: 441 crossings spread over 48000 samples at 48000 Hz give
    // 440 Hz.
    return (crossings - 1) * static_cast<double>(sampleRate) / static_cast<double>(last - first);
}

}  // namespace korvel::testing
