#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/child_process.h"

namespace korvel::testing {

// A virtual X server (Xvfb) on the first free display number from `first`, for the tests that
// run korvel in a real SDL window; DISPLAY points at it while it lives.
class VirtualDisplay {
  public:
    // `screen` as Xvfb takes it, e.g. "800x600x24"; the server's output goes to `log`.
    VirtualDisplay(int first, const std::string& screen, const std::filesystem::path& log);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The first of Xvfb and xdotool that is not installed, empty when both are.
    static std::string missingTool();

    // The server listens (waited for up to two minutes).
    bool ready() const { return ready_; }
    // e.g. ":512"
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::unique_ptr<ChildProcess> xvfb_;
    bool ready_ = false;
};

}  // namespace korvel::testing
