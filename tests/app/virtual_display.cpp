/*
 * Starts Xvfb on an unused display number, waits until its socket appears and then points DISPLAY
 * at it. Callers check missingTool() before and ready() after construction, since a server that
 * does not come up is reported only through ready().
 */
#include "app/virtual_display.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace korvel::testing {

namespace {

std::filesystem::path socketOf(int number) {
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

}  // namespace

VirtualDisplay::VirtualDisplay(int first, const std::string& screen,
                               const std::filesystem::path& log) {
    int number = first;
    // Either trace marks a number as taken, the socket or the lock file: if X512 exists, 513 is
    // tried next.
    while (std::filesystem::exists(socketOf(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    name_ = ":" + std::to_string(number);
    xvfb_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", name_, "-screen",
                                                                "0", screen, "-nolisten", "tcp"},
                                       log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(ready_ = std::filesystem::exists(socketOf(number))) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // DISPLAY is left alone when the server did not appear in time.
    if (ready_)
        ::setenv("DISPLAY", name_.c_str(), 1);
}

// This body runs before xvfb_ is destroyed, so DISPLAY is cleared first.
VirtualDisplay::~VirtualDisplay() {
    ::unsetenv("DISPLAY");
}

std::string VirtualDisplay::missingTool() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
        if (!std::filesystem::exists(tool))
            return tool;
    }
    return {};
}

}  // namespace korvel::testing
