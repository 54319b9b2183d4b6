#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ar_platform.h"

namespace korvel {

// The focus of a V4L2 webcam, set through its controls on the opened device. Continuous
// autofocus switches the camera's own autofocus on; one focusing run uses the camera's
// "start autofocus" control where it has one, else switches autofocus on and, a second later,
// off again, which leaves the lens where it focused. A camera without focus controls refuses
// both, and says so once.
class V4l2Focus {
  public:
    // The device's control call, `ioctl` on the real device; a test stands in for it.
    using Ioctl = std::function<int(unsigned long request, void* argument)>;

    V4l2Focus(std::string device, Ioctl ioctl);

    // `now` in seconds on any steady clock.
    bool setFocusMode(FocusMode mode, double now);
    // Ends a focusing run whose second has passed.
    void poll(double now);

  private:
    bool hasControl(unsigned id);
    bool setControl(unsigned id, int value);
    bool refuse(const std::string& why);

    std::string device_;
    Ioctl ioctl_;
    std::optional<double> autofocusOffAt_;
    bool refusalLogged_ = false;
};

// A focus driver on the device node `device` (opened for its controls), or nothing when it
// cannot be opened.
std::optional<V4l2Focus> openV4l2Focus(const std::string& device);

}  // namespace korvel
