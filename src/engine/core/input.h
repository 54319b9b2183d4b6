#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger as seen during one frame. Positions are in screen pixels, origin bottom left.
struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position;
    // Movement since the previous frame.
    Vector2 deltaPosition;
    // 1 for a single tap, 2 for a double tap... counted when a finger lands near the previous
    // tap soon enough.
    int tapCount = 1;
    // The mouse's left button seen as a finger (see Input::mouseAsTouch).
    bool fromMouse = false;
};

enum class KeyCode {
    Escape,
    Return,
    Backspace,
    Tab,
    Space,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    F,
    L,
    R,
    F9
};

struct Gyroscope {
    // Set by the application; the host feeds attitude and rate only while enabled.
    bool enabled = false;
    Quaternion attitude;
    // Radians per second around each device axis.
    Vector3 rotationRate;
};

// The input of a world, one snapshot per frame. The host reports raw events at any time
// (touchDown, setMouseButton, setKey...); at the start of each frame (FramePhase::Input) the
// world calls `beginFrame`, which turns the events received since into this frame's touches,
// button and key edges. A press and release arriving within one frame are spread over two
// frames, so no edge is lost.
//
// Pointers: with `mouseAsTouch` (the default), the mouse's left button appears among `touches()`
// (fromMouse = true), so a pointer router only needs the touches. With `simulateMouseWithTouches`
// (the default), when the mouse is idle the first touch drives "Fire1" and `mousePosition`.
class Input {
  public:
    static constexpr int kMousePointerId = -1;

    // --- what behaviours read ---
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Clamped: an index out of range returns a default touch.
    Touch getTouch(int index) const;

    // Virtual buttons: "Fire1" is the primary pointer (left mouse button or the first touch),
    // "Cancel" the Escape key. An unknown name logs an error and reads as not pressed.
    bool getButtonDown(std::string_view name) const;
    bool getButton(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButton(int button) const;
    bool getMouseButtonUp(int button) const;
    Vector2 mousePosition() const { return mousePosition_; }
    bool mousePresent() const { return mousePresent_; }

    // Escape is also the Android back key.
    bool getKeyDown(KeyCode key) const;
    bool getKey(KeyCode key) const;
    bool getKeyUp(KeyCode key) const;
    bool anyKeyDown() const;
    // Text typed during this frame (UTF-8).
    const std::string& inputString() const { return inputString_; }

    Gyroscope& gyro() { return gyro_; }
    const Gyroscope& gyro() const { return gyro_; }

    // When off, only the first finger is reported.
    bool multiTouchEnabled = true;
    bool mouseAsTouch = true;
    bool simulateMouseWithTouches = true;

    // Whether the pointer (a touch's fingerId, or kMousePointerId) is over a UI element; answered
    // by the hook the UI event system installs, false without one.
    bool isPointerOverUI(int pointerId) const;
    void setPointerOverUIHook(std::function<bool(int pointerId)> hook) {
        pointerOverUI_ = std::move(hook);
    }

    // --- what the host reports (between frames) ---
    // Host finger ids are any numbers; fingers get the smallest free fingerId, as devices do.
    void touchDown(std::uint64_t hostId, Vector2 position);
    void touchMove(std::uint64_t hostId, Vector2 position);
    void touchUp(std::uint64_t hostId, Vector2 position);
    void touchCancel(std::uint64_t hostId);
    void setMousePosition(Vector2 position);
    void setMouseButton(int button, bool down);
    void setKey(KeyCode key, bool down);
    void typeText(std::string_view utf8);
    void setGyroscope(Quaternion attitude, Vector3 rotationRate);
    // Drops every held finger, button and key (focus lost).
    void releaseAll();

    // Called by the world at the start of each frame with its unscaled time in seconds.
    void beginFrame(double unscaledTime);

  private:
    enum class EventKind { Down, Move, Up, Cancel };
    struct FingerEvent {
        std::uint64_t hostId;
        EventKind kind;
        Vector2 position;
    };
    struct Contact {
        std::uint64_t hostId;
        Touch touch;
        Vector2 previousPosition;
        bool fresh = true;
        bool ending = false;
        bool canceled = false;
    };
    struct ToggleEvent {
        int code;
        bool down;
    };
    struct EdgeState {
        bool held = false;
        bool down = false;
        bool up = false;
    };
    static constexpr int kMouseButtons = 3;
    static constexpr int kKeys = static_cast<int>(KeyCode::F9) + 1;
    static constexpr std::uint64_t kMouseHostId = ~std::uint64_t{0};

    void applyFingerEvents(double now);
    void applyToggles(std::vector<ToggleEvent>& queue, EdgeState* states, int count);
    void updateMouseTouch();
    void updatePrimaryPointer();
    int freeFingerId() const;
    void countTap(Touch& touch, double now);
    bool buttonState(std::string_view name, int which) const;

    std::vector<FingerEvent> fingerEvents_;
    std::vector<ToggleEvent> mouseEvents_;
    std::vector<ToggleEvent> keyEvents_;
    std::vector<Contact> contacts_;
    std::vector<Touch> touches_;
    EdgeState mouse_[kMouseButtons];
    EdgeState keys_[kKeys];
    EdgeState primary_;
    Vector2 mousePosition_;
    Vector2 hostMousePosition_;
    bool mousePresent_ = false;
    std::string pendingText_;
    std::string inputString_;
    Gyroscope gyro_;
    std::function<bool(int)> pointerOverUI_;
    double frameTime_ = 0.0;
    double lastTapTime_ = -1.0;
    Vector2 lastTapPosition_;
    int lastTapCount_ = 0;
};

}  // namespace korvel
