/*
 * Queues raw host events and turns them, once per frame, into a stable snapshot of touches, button
 * edges and key edges. The host-side setters mostly append to queues, and beginFrame() drains
 * these into contacts_, mouse_ and keys_, then derives touches_ and primary_ from them. Events
 * that would change the same finger, button or key twice in one frame stay queued for the next.
 * The getters read only the finished snapshot, so their answers do not change between two
 * beginFrame() calls, apart from the gyroscope, mousePresent() and the UI hook.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"

namespace korvel {

namespace {

// Two landings count as one multi-tap when this close in time and space.
constexpr double kMultiTapSeconds = 0.5;
constexpr float kMultiTapPixels = 50.0f;

enum Which { Down, Held, Up };

bool read(bool down, bool held, bool up, int which) {
    return which == Down ? down : which == Held ? held : up;
}

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

Touch Input::getTouch(int index) const {
    if (index < 0 || index >= touchCount())
        return {};
    return touches_[static_cast<std::size_t>(index)];
}

// Every name maps to one EdgeState, and `which` picks the edge or level to read from it.
bool Input::buttonState(std::string_view name, int which) const {
    if (name == "Fire1")
        return read(primary_.down, primary_.held, primary_.up, which);
    if (name == "Cancel") {
        const EdgeState& k = keys_[static_cast<int>(KeyCode::Escape)];
        return read(k.down, k.held, k.up, which);
    }
    if (name == "Submit") {
        const EdgeState& k = keys_[static_cast<int>(KeyCode::Return)];
        return read(k.down, k.held, k.up, which);
    }
    log::error("Input button not set up: " + std::string(name));
    return false;
}

bool Input::getButtonDown(std::string_view name) const {
    return buttonState(name, Down);
}
bool Input::getButton(std::string_view name) const {
    return buttonState(name, Held);
}
bool Input::getButtonUp(std::string_view name) const {
    return buttonState(name, Up);
}

// Button 0 is the primary pointer, so that a touch screen reads as a left button too.
bool Input::getMouseButtonDown(int button) const {
    // Index 0 is answered from primary_, not mouse_[0], because primary_ may have been filled from
    // a touch.
    if (button == 0)
        return primary_.down;
    return button > 0 && button < kMouseButtons && mouse_[button].down;
}
bool Input::getMouseButton(int button) const {
    if (button == 0)
        return primary_.held;
    return button > 0 && button < kMouseButtons && mouse_[button].held;
}
bool Input::getMouseButtonUp(int button) const {
    if (button == 0)
        return primary_.up;
    return button > 0 && button < kMouseButtons && mouse_[button].up;
}

bool Input::getKeyDown(KeyCode key) const {
    return keys_[static_cast<int>(key)].down;
}
bool Input::getKey(KeyCode key) const {
    return keys_[static_cast<int>(key)].held;
}
bool Input::getKeyUp(KeyCode key) const {
    return keys_[static_cast<int>(key)].up;
}
// Looks at keys only; mouse buttons and touches do not count.
bool Input::anyKeyDown() const {
    return std::any_of(std::begin(keys_), std::end(keys_),
                       [](const EdgeState& k) { return k.down; });
}

bool Input::isPointerOverUI(int pointerId) const {
    // Calling an empty std::function would throw, hence the test.
    return pointerOverUI_ ? pointerOverUI_(pointerId) : false;
}

void Input::touchDown(std::uint64_t hostId, Vector2 position) {
    fingerEvents_.push_back({hostId, EventKind::Down, position});
}
void Input::touchMove(std::uint64_t hostId, Vector2 position) {
    fingerEvents_.push_back({hostId, EventKind::Move, position});
}
void Input::touchUp(std::uint64_t hostId, Vector2 position) {
    fingerEvents_.push_back({hostId, EventKind::Up, position});
}
void Input::touchCancel(std::uint64_t hostId) {
    fingerEvents_.push_back({hostId, EventKind::Cancel, {}});
}

// Not queued: when several positions arrive between frames, the last one counts.
void Input::setMousePosition(Vector2 position) {
    hostMousePosition_ = position;
    mousePresent_ = true;
}

void Input::setMouseButton(int button, bool down) {
    // The code later indexes mouse_ directly, so values outside the array are dropped here.
    if (button < 0 || button >= kMouseButtons)
        return;
    mouseEvents_.push_back({button, down});
    mousePresent_ = true;
}

void Input::setKey(KeyCode key, bool down) {
    keyEvents_.push_back({static_cast<int>(key), down});
}

void Input::typeText(std::string_view utf8) {
    pendingText_ += utf8;
}

void Input::setGyroscope(Quaternion attitude, Vector3 rotationRate) {
    gyro_.attitude = attitude;
    gyro_.rotationRate = rotationRate;
}

// Pending events are discarded first, then a release is queued for whatever is still held. The
// state itself changes at the next beginFrame(), so behaviours see regular Canceled and up edges.
void Input::releaseAll() {
    fingerEvents_.clear();
    mouseEvents_.clear();
    keyEvents_.clear();
    for (const Contact& c : contacts_) {
        // The mouse's contact needs no cancel: updateMouseTouch() ends it once the left button is
        // released.
        if (!c.ending && c.hostId != kMouseHostId)
            fingerEvents_.push_back({c.hostId, EventKind::Cancel, {}});
    }
    for (int i = 0; i < kMouseButtons; ++i) {
        if (mouse_[i].held)
            mouseEvents_.push_back({i, false});
    }
    for (int i = 0; i < kKeys; ++i) {
        if (keys_[i].held)
            keyEvents_.push_back({i, false});
    }
}

// With ids 0 and 2 in use this returns 1. A finger that has just ended keeps its id until the next
// beginFrame() removes the contact.
int Input::freeFingerId() const {
    for (int id = 0;; ++id) {
        const bool used = std::any_of(contacts_.begin(), contacts_.end(),
                                      [id](const Contact& c) { return c.touch.fingerId == id; });
        if (!used)
            return id;
    }
}

// The window runs from the previous landing, not the first: landings at 1.0, 1.4 and 1.8 seconds
// on one spot count 1, 2, 3, and another at 2.5 starts again at 1. A negative lastTapTime_ means
// nothing has landed yet.
void Input::countTap(Touch& touch, double now) {
    const bool near = lastTapTime_ >= 0.0 && now - lastTapTime_ <= kMultiTapSeconds &&
                      Vector2::Distance(touch.position, lastTapPosition_) <= kMultiTapPixels;
    lastTapCount_ = near ? lastTapCount_ + 1 : 1;
    lastTapTime_ = now;
    lastTapPosition_ = touch.position;
    touch.tapCount = lastTapCount_;
}

// Each finger changes its down state at most once a frame; later events for it wait.
void Input::applyFingerEvents(double now) {
    // Waiting events move to the front of the queue, which keeps its room for the next frame.
    std::size_t kept = 0;
    std::vector<std::uint64_t> changed;
    std::vector<std::uint64_t> waiting;
    for (const FingerEvent& e : fingerEvents_) {
        // Once one event of a finger waits, all its later ones wait too, or they would overtake
        // it. Down, Move, Up in one frame applies the first two and leaves Up for the next frame.
        if (contains(waiting, e.hostId) ||
            (e.kind != EventKind::Move && contains(changed, e.hostId))) {
            if (!contains(waiting, e.hostId))
                waiting.push_back(e.hostId);
            // kept never passes the element being read, so compacting in place overwrites nothing
            // still needed.
            fingerEvents_[kept++] = e;
            continue;
        }
        auto it = std::find_if(contacts_.begin(), contacts_.end(),
                               [&](const Contact& c) { return c.hostId == e.hostId; });
        switch (e.kind) {
            case EventKind::Down:
                // A second Down for a finger already on the screen only moves it; it starts no new
                // touch and counts no tap.
                if (it != contacts_.end()) {
                    it->touch.position = e.position;
                    break;
                }
                {
                    Contact c{e.hostId, {}, e.position};
                    c.touch.fingerId = freeFingerId();
                    c.touch.position = e.position;
                    countTap(c.touch, now);
                    contacts_.push_back(c);
                    changed.push_back(e.hostId);
                }
                break;
            case EventKind::Move:
                if (it != contacts_.end())
                    it->touch.position = e.position;
                break;
            case EventKind::Up:
            case EventKind::Cancel:
                if (it == contacts_.end())
                    break;
                // A cancel carries no position, so the finger keeps its last one.
                if (e.kind == EventKind::Up)
                    it->touch.position = e.position;
                // The contact stays in the list for this frame so that its end can be reported;
                // the next beginFrame() erases it.
                it->ending = true;
                it->canceled = e.kind == EventKind::Cancel;
                changed.push_back(e.hostId);
                break;
        }
    }
    fingerEvents_.resize(kept);
}

void Input::applyToggles(std::vector<ToggleEvent>& queue, EdgeState* states, int count) {
    // Edges last a single frame, so they are cleared even when the queue is empty.
    for (int i = 0; i < count; ++i)
        states[i].down = states[i].up = false;
    std::size_t kept = 0;
    for (const ToggleEvent& e : queue) {
        EdgeState& s = states[e.code];
        // This code already had its edge this frame. A press and release arriving together give
        // down now and up in the next frame.
        if (s.down || s.up) {
            queue[kept++] = e;
            continue;
        }
        // Repeated reports of the same state, such as key repeat, make no new edge.
        if (s.held == e.down)
            continue;
        s.held = e.down;
        s.down = e.down;
        s.up = !e.down;
    }
    queue.resize(kept);
}

// Needs the mouse edges of this frame, so it runs after applyToggles(). The contact starts on the
// press, follows the pointer while the button is held, and ends on release or when mouseAsTouch is
// switched off.
void Input::updateMouseTouch() {
    auto it = std::find_if(contacts_.begin(), contacts_.end(),
                           [](const Contact& c) { return c.hostId == kMouseHostId; });
    const bool exists = it != contacts_.end() && !it->ending;
    const EdgeState& left = mouse_[0];
    if (mouseAsTouch && left.down && !exists) {
        Contact c{kMouseHostId, {}, hostMousePosition_};
        c.touch.fingerId = freeFingerId();
        c.touch.position = hostMousePosition_;
        c.touch.fromMouse = true;
        countTap(c.touch, frameTime_);
        contacts_.push_back(c);
    } else if (exists) {
        it->touch.position = hostMousePosition_;
        if (!mouseAsTouch || !left.held)
            it->ending = true;
    }
}

void Input::updatePrimaryPointer() {
    const EdgeState& left = mouse_[0];
    // The real mouse wins, also in the frame of its release, so that its up edge is not replaced
    // by a touch.
    if (left.held || left.down || left.up || !simulateMouseWithTouches) {
        primary_ = left;
        return;
    }
    // Touches made from the mouse are skipped, so the mouse does not drive itself through its own
    // contact.
    auto first =
        std::find_if(touches_.begin(), touches_.end(), [](const Touch& t) { return !t.fromMouse; });
    if (first == touches_.end()) {
        primary_ = {};
        return;
    }
    const bool ended = first->phase == TouchPhase::Ended || first->phase == TouchPhase::Canceled;
    primary_.down = first->phase == TouchPhase::Began;
    primary_.held = !ended;
    primary_.up = ended;
    mousePosition_ = first->position;
}

// The order matters: contacts reported as ended last frame go first, previous positions are saved
// before new events move anything, the mouse contact follows the button edges, and the primary
// pointer comes last because it reads touches_.
void Input::beginFrame(double unscaledTime) {
    frameTime_ = unscaledTime;
    std::erase_if(contacts_, [](const Contact& c) { return c.ending; });
    for (Contact& c : contacts_) {
        c.fresh = false;
        c.previousPosition = c.touch.position;
    }
    applyFingerEvents(unscaledTime);
    applyToggles(mouseEvents_, mouse_, kMouseButtons);
    applyToggles(keyEvents_, keys_, kKeys);
    mousePosition_ = hostMousePosition_;
    updateMouseTouch();

    touches_.clear();
    for (const Contact& c : contacts_) {
        Touch t = c.touch;
        const bool moved = t.position != c.previousPosition;
        t.deltaPosition = c.fresh ? Vector2::zero() : t.position - c.previousPosition;
        // Landing takes precedence over the other phases, so a finger's first frame reads as Began
        // with no movement.
        if (c.fresh)
            t.phase = TouchPhase::Began;
        else if (c.canceled)
            t.phase = TouchPhase::Canceled;
        else if (c.ending)
            t.phase = TouchPhase::Ended;
        else
            t.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
        touches_.push_back(t);
        // The other contacts are still tracked in contacts_, only not reported.
        if (!multiTouchEnabled)
            break;
    }
    updatePrimaryPointer();
    inputString_ = std::move(pendingText_);
    // A moved-from string has an unspecified value, so it is emptied explicitly before new text is
    // appended.
    pendingText_.clear();
}

}  // namespace korvel
