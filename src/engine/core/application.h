#pragma once

#include <string>

namespace korvel {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, OSXPlayer, WindowsPlayer };

// Application-level state: the host honours a quit request after the current frame.
class Application {
  public:
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    bool isFocused = true;
    bool isPaused = false;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string productName = "korvel";
    std::string version;

  private:
    bool quitRequested_ = false;
};

}  // namespace korvel
