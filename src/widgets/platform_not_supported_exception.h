#pragma once

#include <exception>

namespace korvel {

// The contacts bridge has no plug-in on this platform.
class PlatformNotSupportedException : public std::exception {
  public:
    const char* what() const noexcept override { return "PlatformNotSupportedException"; }
};

}  // namespace korvel
