/*
 * Checks how SDL events turn into touches, keys, a screen size and requests to the app. A test
 * pushes events into SDL's queue and calls frame(), which lets the window poll them into the input
 * and screen and then begins a new input frame; only after that are the touches and keys read.
 * What the window itself wants from the app comes back as the return value of frame(). Modifier
 * keys are set straight in SDL's state instead of being pushed as events.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "platform/sdl_window/sdl_window.h"

namespace korvel {
namespace {

// SDL's offscreen video driver: a real window and GL context, no display needed. Events are
// pushed as the system would deliver them.
class WindowInput : public ::testing::Test {
  protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    void SetUp() override {
        // Must come before the window is made, since SDL picks its video driver when video starts;
        // the 1 replaces a value already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        window_ = std::make_unique<SdlWindow>("test", kWidth, kHeight);
        screen_.setSize(window_->width(), window_->height());
        // SDL's modifier state is global to the process, so a Ctrl or Shift left by an earlier
        // test would turn a plain click into a two-finger drag.
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override { window_.reset(); }

    // SDL copies the event, so a local one will do; 1 means it was queued, 0 that it was filtered
    // out. A failed ASSERT leaves only this helper, and the test goes on.
    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    // Positions are SDL's, with y counted from the top of the window.
    void mouseButton(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void mouseMove(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    void key(SDL_Keycode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = code;
        push(e);
    }
    // Polls first and begins the input frame after it, so events pushed before the call are
    // visible when it returns. Each call moves time on by 1/60 s.
    WindowRequests frame() {
        const WindowRequests requests = window_->pollEvents(input_, screen_);
        time_ += 1.0 / 60.0;
        input_.beginFrame(time_);
        return requests;
    }

    std::unique_ptr<SdlWindow> window_;
    Input input_;
    Screen screen_;
    double time_ = 0.0;
};

TEST_F(WindowInput, MouseIsAFingerWithTheOriginAtTheBottomLeft) {
    mouseMove(20, 10);
    mouseButton(true, 20, 10);
    frame();
    ASSERT_EQ(input_.touchCount(), 1);
    EXPECT_TRUE(input_.getTouch(0).fromMouse);
    EXPECT_EQ(input_.getTouch(0).phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(input_.getTouch(0).position.x, 20.0f);
    // SDL's y = 10 from the top of 100 rows is row 100 - 1 - 10 = 89 from the bottom.
    EXPECT_FLOAT_EQ(input_.getTouch(0).position.y, kHeight - 1 - 10.0f);
    // A lifted finger is still reported in the frame where it ends, so the count stays 1.
    mouseButton(false, 20, 10);
    frame();
    ASSERT_EQ(input_.touchCount(), 1);
    EXPECT_EQ(input_.getTouch(0).phase, TouchPhase::Ended);
}

TEST_F(WindowInput, CtrlDragHoldsTwoFingersMirroredAroundWhereItBegan) {
    SDL_SetModState(KMOD_LCTRL);
    mouseButton(true, 100, 50);
    frame();
    // In screen pixels the drag began at (100, 49) and the mouse is now at (130, 59), so the other
    // finger is at (70, 39): the x sum is 200, the y sum 98 and the distance in x 60.
    mouseMove(130, 40);
    frame();
    ASSERT_EQ(input_.touchCount(), 2);
    const Touch a = input_.getTouch(0);
    const Touch b = input_.getTouch(1);
    EXPECT_FALSE(a.fromMouse);
    // Around (100, 49) in screen pixels: one finger at the mouse, the other opposite.
    EXPECT_FLOAT_EQ(a.position.x + b.position.x, 200.0f);
    EXPECT_FLOAT_EQ(a.position.y + b.position.y, 2.0f * (kHeight - 1 - 50.0f));
    EXPECT_FLOAT_EQ(std::abs(a.position.x - b.position.x), 60.0f);
    mouseButton(false, 130, 40);
    frame();
    ASSERT_EQ(input_.touchCount(), 2);
    EXPECT_EQ(input_.getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input_.getTouch(1).phase, TouchPhase::Ended);
}

TEST_F(WindowInput, ShiftDragMovesTwoFingersSideBySide) {
    SDL_SetModState(KMOD_LSHIFT);
    mouseButton(true, 60, 50);
    frame();
    ASSERT_EQ(input_.touchCount(), 2);
    mouseMove(70, 30);
    frame();
    ASSERT_EQ(input_.touchCount(), 2);
    const Touch a = input_.getTouch(0);
    const Touch b = input_.getTouch(1);
    EXPECT_FALSE(a.fromMouse);
    // The gap of 80 pixels is unchanged after the move, unlike in the mirrored drag.
    EXPECT_FLOAT_EQ(b.position.x - a.position.x, 80.0f);
    EXPECT_FLOAT_EQ(b.position.y, a.position.y);
    // Both fingers moved by the mouse's movement: 10 right, 20 up.
    for (const Touch& t : {a, b}) {
        EXPECT_FLOAT_EQ(t.deltaPosition.x, 10.0f);
        EXPECT_FLOAT_EQ(t.deltaPosition.y, 20.0f);
    }
    // Shift is let go before the button, and both fingers must still end: the drag keeps the kind
    // it began with.
    SDL_SetModState(KMOD_NONE);
    mouseButton(false, 70, 30);
    frame();
    EXPECT_EQ(input_.getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input_.getTouch(1).phase, TouchPhase::Ended);
    // Ended touches are gone one frame later.
    frame();
    EXPECT_EQ(input_.touchCount(), 0);
    // A Ctrl + drag after it mirrors again.
    SDL_SetModState(KMOD_LCTRL);
    mouseButton(true, 100, 50);
    frame();
    mouseMove(130, 50);
    frame();
    ASSERT_EQ(input_.touchCount(), 2);
    EXPECT_FLOAT_EQ(input_.getTouch(0).position.x + input_.getTouch(1).position.x, 200.0f);
}

TEST_F(WindowInput, TouchScreenFingersAreSeparateTouches) {
    for (int finger = 0; finger < 2; ++finger) {
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        // SDL gives finger positions as fractions of the window: 0.25 * 200 = 50 and 0.75 * 200 =
        // 150. The y of 0.5 gives 50, without the one-pixel shift of the mouse's rows.
        e.tfinger.x = finger == 0 ? 0.25f : 0.75f;
        e.tfinger.y = 0.5f;
        push(e);
    }
    frame();
    ASSERT_EQ(input_.touchCount(), 2);
    EXPECT_FLOAT_EQ(input_.getTouch(0).position.x, 50.0f);
    EXPECT_FLOAT_EQ(input_.getTouch(1).position.x, 150.0f);
    EXPECT_FLOAT_EQ(input_.getTouch(1).position.y, 50.0f);
}

TEST_F(WindowInput, EscapeIsTheBackKeyAndFunctionKeysAskTheApp) {
    key(SDLK_ESCAPE, true);
    key(SDLK_F12, true);
    key(SDLK_F11, true);
    key(SDLK_F3, true);
    // One frame takes in all four keys. Escape arrives as a key press and does not ask to quit;
    // SDL_QUIT below does.
    const WindowRequests requests = frame();
    EXPECT_TRUE(input_.getKeyDown(KeyCode::Escape));
    EXPECT_TRUE(requests.screenshot);
    EXPECT_TRUE(requests.dumpScene);
    EXPECT_TRUE(requests.toggleStats);
    EXPECT_FALSE(requests.quit);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_TRUE(frame().quit);
}

TEST_F(WindowInput, ResizingTheWindowResizesTheScreen) {
    window_->resize(320, 240);
    // Its size fields stay 0, so the expected 320 x 240 cannot come from this event but from the
    // window.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    push(e);
    frame();
    EXPECT_EQ(screen_.width(), 320);
    EXPECT_EQ(screen_.height(), 240);
}

// paused is an optional: empty means nothing changed, true a pause, false a resume. EXPECT_FALSE
// on it therefore passes only when it is empty, and a resume has to be compared with
// optional(false).
TEST_F(WindowInput, MinimisingPausesAndOnlyTheRestoreFromItResumes) {
    auto windowEvent = [this](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    };
    EXPECT_FALSE(frame().paused);
    // No minimise came before this restore, so nothing is reported.
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(frame().paused) << "the end of a maximise is no resume";
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(frame().paused, std::optional<bool>(true));
    EXPECT_FALSE(frame().paused) << "said once";
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(frame().paused, std::optional<bool>(false));
}

}  // namespace
}  // namespace korvel
