// The webcam focus control sequences, through a stand-in for the device's ioctl.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <set>
#include <string>
#include <vector>

#include "platform/vision/v4l2_focus.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

// A webcam with the given controls that records every control it is set to.
struct FakeWebcam {
    // Ids of the controls the device has; a query for or a write to any other id fails with -1, as
    // an ioctl does.
    std::set<unsigned> controls;
    // Successful writes in order, as "NAME=value"; refused ones leave no entry.
    std::vector<std::string> sets;

    // The returned object calls back into this webcam through the captured pointer, so the webcam
    // must stay in place and outlive it.
    V4l2Focus focus() {
        return V4l2Focus("/dev/video7", [this](unsigned long request, void* argument) {
            if (request == VIDIOC_QUERYCTRL) {
                auto* query = static_cast<v4l2_queryctrl*>(argument);
                return controls.contains(query->id) ? 0 : -1;
            }
            if (request == VIDIOC_S_CTRL) {
                auto* control = static_cast<v4l2_control*>(argument);
                // Checked again on writing, so that code which sets a control without querying it
                // first gets an error and no entry.
                if (!controls.contains(control->id))
                    return -1;
                sets.push_back(name(control->id) + "=" + std::to_string(control->value));
                return 0;
            }
            return -1;
        });
    }
    static std::string name(unsigned id) {
        if (id == V4L2_CID_FOCUS_AUTO)
            return "FOCUS_AUTO";
        if (id == V4L2_CID_AUTO_FOCUS_START)
            return "AUTO_FOCUS_START";
        // An unexpected control shows up by its number in the failed comparison.
        return std::to_string(id);
    }
};

// Each case sets a mode at 10.0 s and polls at 10.5, 11.0 and 12.0. Both lists hold the whole
// history so far, not just what was added. Without a start control, a trigger switches autofocus
// on at once and off again after the 10.5 s poll.
TEST(V4l2Focus, ContinuousAndTriggerSetTheControlsTheCameraHas) {
    struct Case {
        const char* name;
        std::set<unsigned> controls;
        FocusMode mode;
        std::vector<std::string> atOnce;
        std::vector<std::string> aSecondLater;
    };
    const Case cases[] = {
        {"continuous",
         {V4L2_CID_FOCUS_AUTO},
         FocusMode::FOCUS_MODE_CONTINUOUSAUTO,
         {"FOCUS_AUTO=1"},
         {"FOCUS_AUTO=1"}},
        {"trigger with a start control",
         {V4L2_CID_FOCUS_AUTO, V4L2_CID_AUTO_FOCUS_START},
         FocusMode::FOCUS_MODE_TRIGGERAUTO,
         {"AUTO_FOCUS_START=1"},
         {"AUTO_FOCUS_START=1"}},
        {"trigger without one",
         {V4L2_CID_FOCUS_AUTO},
         FocusMode::FOCUS_MODE_TRIGGERAUTO,
         {"FOCUS_AUTO=1"},
         {"FOCUS_AUTO=1", "FOCUS_AUTO=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebcam camera{c.controls, {}};
        V4l2Focus focus = camera.focus();
        EXPECT_TRUE(focus.setFocusMode(c.mode, 10.0));
        focus.poll(10.5);
        EXPECT_EQ(camera.sets, c.atOnce);
        focus.poll(11.0);
        // A second late poll shows that the switching off is not repeated.
        focus.poll(12.0);
        EXPECT_EQ(camera.sets, c.aSecondLater);
    }
}

TEST(V4l2Focus, ContinuousFocusCancelsTheEndOfAFocusingRun) {
    FakeWebcam camera{{V4L2_CID_FOCUS_AUTO}, {}};
    V4l2Focus focus = camera.focus();
    ASSERT_TRUE(focus.setFocusMode(FocusMode::FOCUS_MODE_TRIGGERAUTO, 0.0));
    ASSERT_TRUE(focus.setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO, 0.5));
    focus.poll(2.0);
    EXPECT_EQ(camera.sets, (std::vector<std::string>{"FOCUS_AUTO=1", "FOCUS_AUTO=1"}));
}

// Three requests in two modes are each refused, yet together they leave a single warning, so an
// app that keeps asking does not fill the log.
TEST(V4l2Focus, ACameraWithoutFocusControlRefusesAndSaysSoOnce) {
    testing::LogCapture log;
    FakeWebcam camera{{}, {}};
    V4l2Focus focus = camera.focus();
    EXPECT_FALSE(focus.setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO, 0.0));
    EXPECT_FALSE(focus.setFocusMode(FocusMode::FOCUS_MODE_TRIGGERAUTO, 1.0));
    EXPECT_FALSE(focus.setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO, 2.0));
    EXPECT_TRUE(camera.sets.empty());
    EXPECT_EQ(log.count(log::Level::Warning), 1u) << log.text();
    EXPECT_TRUE(log.contains(log::Level::Warning, "/dev/video7: no autofocus control"));
}

}  // namespace
}  // namespace korvel
