/*
 * Sets webcam focus through V4L2 control calls, all made through one replaceable function.
 * setFocusMode checks that a control exists before writing it, and may leave a switch-off time
 * behind that takes effect only when poll is called later, with times from the same clock.
 */
#include "platform/vision/v4l2_focus.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/core/log.h"

namespace korvel {

namespace {

// How long autofocus stays on for one focusing run on a camera without a start control.
constexpr double kFocusRunSeconds = 1.0;

}  // namespace

V4l2Focus::V4l2Focus(std::string device, Ioctl ioctl)
    : device_(std::move(device)), ioctl_(std::move(ioctl)) {}

// A control the driver lists but marks disabled counts as missing.
bool V4l2Focus::hasControl(unsigned id) {
    v4l2_queryctrl query{};
    query.id = id;
    return ioctl_(VIDIOC_QUERYCTRL, &query) == 0 && !(query.flags & V4L2_CTRL_FLAG_DISABLED);
}

bool V4l2Focus::setControl(unsigned id, int value) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return ioctl_(VIDIOC_S_CTRL, &control) == 0;
}

// Returns false in every case, so callers can chain it after a failed call. One flag covers all
// reasons: after the first warning, a different reason stays silent too.
bool V4l2Focus::refuse(const std::string& why) {
    if (!refusalLogged_) {
        refusalLogged_ = true;
        log::warning("Webcam " + device_ + ": " + why);
    }
    return false;
}

bool V4l2Focus::setFocusMode(FocusMode mode, double now) {
    switch (mode) {
        case FocusMode::FOCUS_MODE_CONTINUOUSAUTO:
            // Cancels a pending switch-off, which would otherwise end continuous autofocus at a
            // later poll.
            autofocusOffAt_.reset();
            if (!hasControl(V4L2_CID_FOCUS_AUTO))
                return refuse("no autofocus control");
            return setControl(V4L2_CID_FOCUS_AUTO, 1) || refuse("autofocus refused");
        case FocusMode::FOCUS_MODE_TRIGGERAUTO:
            if (hasControl(V4L2_CID_AUTO_FOCUS_START)) {
                autofocusOffAt_.reset();
                return setControl(V4L2_CID_AUTO_FOCUS_START, 1) ||
                       refuse("the focusing run was refused");
            }
            if (!hasControl(V4L2_CID_FOCUS_AUTO))
                return refuse("no autofocus control");
            if (!setControl(V4L2_CID_FOCUS_AUTO, 1))
                return refuse("autofocus refused");
            // A run started at 12.0 ends at the first poll from 13.0 on; triggering again moves
            // the end.
            autofocusOffAt_ = now + kFocusRunSeconds;
            return true;
        case FocusMode::FOCUS_MODE_NORMAL:
        case FocusMode::FOCUS_MODE_INFINITY:
        case FocusMode::FOCUS_MODE_MACRO:
            break;
    }
    return false;
}

void V4l2Focus::poll(double now) {
    if (autofocusOffAt_ && now >= *autofocusOffAt_) {
        // Cleared before the call, so switching off is tried once even if the camera refuses.
        autofocusOffAt_.reset();
        setControl(V4L2_CID_FOCUS_AUTO, 0);
    }
}

std::optional<V4l2Focus> openV4l2Focus(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // std::function needs a copyable callable, so its copies share the descriptor, and the last
    // one to go closes it.
    auto owner = std::shared_ptr<int>(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    return V4l2Focus(device, [owner](unsigned long request, void* argument) {
        int result;
        // A signal can interrupt the call; it is then repeated instead of reported as a failure.
        do {
            result = ::ioctl(*owner, request, argument);
        } while (result < 0 && errno == EINTR);
        return result;
    });
}

}  // namespace korvel
