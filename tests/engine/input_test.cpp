/*
 * Feeds `Input` with what a host would report and checks what game code reads after the next
 * frame. Reports made between two steps take effect in the step that follows, where they become
 * touch phases, button and key edges, tap counts and typed text. The parameterized test plays
 * scripts frame by frame and compares a snapshot of each one; the tests after it cover finger ids,
 * taps, keys, loss of focus and the values that are handed through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// What one frame showed of the first touch and of "Fire1".
struct Seen {
    int touches;
    TouchPhase phase;
    Vector2 delta;
    bool down, held, up;
    // Lets gtest compare whole vectors of snapshots; the stream operator below makes a mismatch
    // readable.
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{touches " << s.touches << ", phase " << static_cast<int>(s.phase) << ", delta ("
              << s.delta.x << ", " << s.delta.y << "), down " << s.down << ", held " << s.held
              << ", up " << s.up << "}";
}

// With no touch present, `getTouch(0)` returns a default touch whose phase is Began. A snapshot
// with 0 touches and Began therefore means that there is no finger.
Seen look(const Input& in) {
    const Touch t = in.getTouch(0);
    return {in.touchCount(),       t.phase,
            t.deltaPosition,       in.getButtonDown("Fire1"),
            in.getButton("Fire1"), in.getButtonUp("Fire1")};
}

using P = TouchPhase;

struct FrameScript {
    const char* name;
    // What the host reports before each frame.
    std::vector<std::function<void(Input&)>> frames;
    // One snapshot per entry in `frames`, in the same order. The vectors are compared whole, so a
    // differing length fails too.
    std::vector<Seen> expected;
};

class InputFrames : public ::testing::TestWithParam<FrameScript> {};

TEST_P(InputFrames, HostEventsBecomePerFrameTouchesAndButtonEdges) {
    TestWorld w;
    const FrameScript& script = GetParam();
    std::vector<Seen> seen;
    for (const auto& report : script.frames) {
        // The report has to come before the step and the look after it, since the step turns
        // reports into the state of that frame.
        report(w->input());
        w.step();
        seen.push_back(look(w->input()));
    }
    EXPECT_EQ(seen, script.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputFrames,
    ::testing::Values(FrameScript{"FingerDownMoveRestUp",
                                  {[](Input& in) {
                                       // The 7 is the host's id for the finger, and later reports
                                       // must repeat it to reach the same touch. The touch also
                                       // presses "Fire1".
                                       in.touchDown(7, {10, 10});
                                   },
                                   [](Input& in) {
                                       // The delta is the movement since the last frame: (15, 12)
                                       // minus (10, 10) gives (5, 2).
                                       in.touchMove(7, {15, 12});
                                   },
                                   [](Input&) {},
                                   [](Input& in) {
                                       // The lifted finger is still listed for one frame as Ended,
                                       // with "Fire1" going up, and is gone in the frame after.
                                       in.touchUp(7, {15, 12});
                                   },
                                   [](Input&) {}},
                                  {{1, P::Began, {0, 0}, true, true, false},
                                   {1, P::Moved, {5, 2}, false, true, false},
                                   {1, P::Stationary, {0, 0}, false, true, false},
                                   {1, P::Ended, {0, 0}, false, false, true},
                                   {0, P::Began, {0, 0}, false, false, false}}},
                      FrameScript{"TapWithinOneFrameIsSpreadOverTwo",
                                  {[](Input& in) {
                                       in.touchDown(1, {5, 5});
                                       // Down and up arrive before the same step. Reporting both
                                       // at once would hide the press from code that polls once
                                       // per frame, so the end is held back to the next frame.
                                       in.touchUp(1, {5, 5});
                                   },
                                   [](Input&) {}, [](Input&) {}},
                                  {{1, P::Began, {0, 0}, true, true, false},
                                   {1, P::Ended, {0, 0}, false, false, true},
                                   {0, P::Began, {0, 0}, false, false, false}}},
                      FrameScript{"CanceledFinger",
                                  {[](Input& in) {
                                       // A canceled touch releases "Fire1" just as a lifted one
                                       // does; only the phase tells them apart.
                                       in.touchDown(1, {5, 5});
                                   },
                                   [](Input& in) { in.touchCancel(1); }},
                                  {{1, P::Began, {0, 0}, true, true, false},
                                   {1, P::Canceled, {0, 0}, false, false, true}}},
                      FrameScript{"MouseClickIsATouch",
                                  {[](Input& in) {
                                       // The position is set before the button, so the touch
                                       // begins at (100, 50) and the next frame's move to (110,
                                       // 50) gives a delta of (10, 0).
                                       in.setMousePosition({100, 50});
                                       in.setMouseButton(0, true);
                                   },
                                   [](Input& in) {
                                       in.setMousePosition({110, 50});
                                   },
                                   [](Input& in) { in.setMouseButton(0, false); }, [](Input&) {}},
                                  {{1, P::Began, {0, 0}, true, true, false},
                                   {1, P::Moved, {10, 0}, false, true, false},
                                   {1, P::Ended, {0, 0}, false, false, true},
                                   {0, P::Began, {0, 0}, false, false, false}}},
                      FrameScript{"MouseWithoutTouches",
                                  {[](Input& in) {
                                       // Without the touch the mouse button still drives "Fire1",
                                       // and a click within one frame is again spread over two.
                                       in.mouseAsTouch = false;
                                       in.setMouseButton(0, true);
                                       in.setMouseButton(0, false);
                                   },
                                   [](Input&) {}},
                                  {{0, P::Began, {0, 0}, true, true, false},
                                   {0, P::Began, {0, 0}, false, false, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Input, FingersTakeTheSmallestFreeId) {
    TestWorld w;
    Input& in = w->input();
    // The host's ids 100 and 200 become finger ids 0 and 1.
    in.touchDown(100, {0, 0});
    in.touchDown(200, {50, 0});
    w.step();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.getTouch(0).fingerId, 0);
    EXPECT_EQ(in.getTouch(1).fingerId, 1);
    in.touchUp(100, {0, 0});
    // This frame still lists the lifted finger as Ended. By the next step it has left the list and
    // its id 0 can be given to host id 300.
    w.step();
    in.touchDown(300, {300, 300});
    w.step();
    ASSERT_EQ(in.touchCount(), 2);
    // The index is the place in the list, not the finger id: the older finger moves up to index 0
    // but keeps id 1.
    EXPECT_EQ(in.getTouch(0).fingerId, 1);
    EXPECT_EQ(in.getTouch(1).fingerId, 0) << "the freed id is given again";
    EXPECT_EQ(in.getTouch(5).fingerId, 0) << "out of range reads a default touch";
    EXPECT_EQ(in.getTouch(-1).position, Vector2(0, 0));
}

TEST(Input, WithoutMultiTouchOnlyTheFirstFingerIsReported) {
    TestWorld w;
    Input& in = w->input();
    // Set before the fingers go down, so the second one is held back from the start.
    in.multiTouchEnabled = false;
    in.touchDown(1, {0, 0});
    in.touchDown(2, {50, 0});
    w.step();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).position, Vector2(0, 0));
}

TEST(Input, QuickTapsNearbyCountUp) {
    TestWorld w;  // 1/60 s frames
    Input& in = w->input();
    const auto tap = [&](Vector2 at) {
        in.touchDown(1, at);
        w.step();
        // Read while the finger is down, because after the three steps below the touch has left
        // the list.
        const int count = in.getTouch(0).tapCount;
        in.touchUp(1, at);
        // With the step above this puts four frames, about 0.07 s, between one press and the next,
        // short enough to count as a quick tap.
        w.step(3);
        return count;
    };
    EXPECT_EQ(tap({100, 100}), 1);
    EXPECT_EQ(tap({110, 100}), 2);
    // This tap is 290 units from the last one, where 10 units still counted. The tap after it
    // stays in place, so there only the pause of a second can restart the count.
    EXPECT_EQ(tap({400, 100}), 1) << "too far away";
    w.stepFor(1.0);
    EXPECT_EQ(tap({400, 100}), 1) << "too late";
}

TEST(Input, BackKeyIsEscapeAndCancel) {
    TestWorld w;
    Input& in = w->input();
    // One key report drives both the key and the "Cancel" button mapped to it.
    in.setKey(KeyCode::Escape, true);
    w.step();
    EXPECT_TRUE(in.getKeyDown(KeyCode::Escape));
    EXPECT_TRUE(in.getButtonDown("Cancel"));
    EXPECT_TRUE(in.anyKeyDown());
    w.step();
    EXPECT_FALSE(in.getKeyDown(KeyCode::Escape));
    // The down edge lasts one frame, while the held state stays until the key is reported up.
    EXPECT_TRUE(in.getKey(KeyCode::Escape));
    in.setKey(KeyCode::Escape, false);
    w.step();
    EXPECT_TRUE(in.getKeyUp(KeyCode::Escape));
    EXPECT_FALSE(in.getKey(KeyCode::Escape));
}

TEST(Input, UnknownButtonIsLoggedAndReadsReleased) {
    TestWorld w;
    EXPECT_FALSE(w->input().getButtonDown("Jump"));
    // A misspelt button name does not throw. It reads as not pressed, and the error log names it.
    EXPECT_TRUE(w.log().contains(log::Level::Error, "Jump"));
}

TEST(Input, LosingFocusReleasesEverything) {
    TestWorld w;
    Input& in = w->input();
    in.touchDown(1, {5, 5});
    in.setKey(KeyCode::Space, true);
    w.step();
    // Takes effect in the next step like a host report: touches end as Canceled, not Ended, and
    // held keys get their up edge.
    in.releaseAll();
    w.step();
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Canceled);
    EXPECT_TRUE(in.getKeyUp(KeyCode::Space));
    w.step();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(Input, TextGyroscopeAndUiHookAreHandedThrough) {
    TestWorld w;
    Input& in = w->input();
    in.typeText("é");
    // Text typed before the same step is joined in order, so "é" and "t" read as "ét".
    in.typeText("t");
    in.gyro().enabled = true;
    in.setGyroscope(Quaternion::Euler(0, 90, 0), {0, 1, 0});
    w.step();
    EXPECT_EQ(in.inputString(), "ét");
    EXPECT_TRUE(in.gyro().enabled);
    EXPECT_EQ(in.gyro().rotationRate, Vector3(0, 1, 0));
    // The attitude is compared by the angle between the rotations, which allows for rounding.
    EXPECT_NEAR(Quaternion::Angle(in.gyro().attitude, Quaternion::Euler(0, 90, 0)), 0.0f, 1e-3f);
    w.step();
    EXPECT_EQ(in.inputString(), "") << "typed text lasts one frame";

    EXPECT_FALSE(in.isPointerOverUI(0)) << "no UI, nothing under the pointer";
    // The hook gives the answer for the pointer id it is passed, so the mouse and finger 0 can
    // differ.
    in.setPointerOverUIHook([](int id) { return id == Input::kMousePointerId; });
    EXPECT_TRUE(in.isPointerOverUI(Input::kMousePointerId));
    EXPECT_FALSE(in.isPointerOverUI(0));
}

}  // namespace
}  // namespace korvel
