/*
 * Plays a timed list of commands into the world as if a user and a device were acting.
 * `beforeFrame` is the heart, meant to run once a frame: it first lets go of what the last frame
 * pressed, then runs the commands that have come due, then moves the fingers of the drags and
 * pinches under way. Taps and keys therefore span two calls, with the state between them kept in
 * the pending lists, while longer gestures stay in their own list until they end. The host's
 * platform, device and resize hook are optional, and commands that need an absent one do nothing
 * more than, for AR, log a warning.
 */
#include "app/script_player.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/world.h"
#include "platform/posix/posix_device.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, Host host)
    : commands_(std::move(commands)), host_(std::move(host)) {}

// Finds where a tap must land to hit the node. A UI node is aimed at by the centre of its
// rectangle: on an overlay canvas, or without a canvas, that is already a screen point, otherwise
// the canvas's camera projects it. Other nodes go through the main camera by their position. No
// camera, or a point at or behind it (z not above 0), gives nullopt.
std::optional<Vector2> ScriptPlayer::screenPointOf(const World& world, const Node& node) {
    if (auto* rect = node.getComponent<RectTransform>()) {
        const auto corners = rect->worldCorners();
        // Corners 0 and 2 are diagonal opposites, so their mean is the centre even when the
        // rectangle is rotated.
        const Vector3 centre = (corners[0] + corners[2]) * 0.5f;
        const Canvas* canvas = node.getComponentInParent<Canvas>();
        // The render mode and the camera are read from the root canvas, not from a canvas nested
        // in it.
        if (canvas)
            canvas = canvas->rootCanvas();
        if (!canvas || canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay)
            return Vector2(centre.x, centre.y);
        if (Camera* camera = canvas->eventCamera()) {
            const Vector3 p = camera->worldToScreenPoint(centre);
            if (p.z > 0)
                return Vector2(p.x, p.y);
        }
        return std::nullopt;
    }
    const Camera* camera = Camera::main(world);
    if (!camera)
        return std::nullopt;
    const Vector3 p = camera->worldToScreenPoint(node.transform().position());
    if (p.z <= 0)
        return std::nullopt;
    return Vector2(p.x, p.y);
}

// The order matters: releases come before new commands, or a tap made in this call would end
// before any frame had seen it.
void ScriptPlayer::beforeFrame() {
    World& world = host_.world;
    Input& input = world.input();
    // Taps and the back key last one frame: they are let go at the start of the next.
    for (std::size_t i = 0; i < pendingUps_.size(); ++i)
        input.touchUp(pendingUps_[i], pendingUpPositions_[i]);
    pendingUps_.clear();
    pendingUpPositions_.clear();
    releaseKeys();
    // The text follows one call after its tap, once the press has had a frame to focus the field
    // and the finger is up. There is a single slot: of two Type commands run in the same call, the
    // later text is kept.
    if (pendingText_) {
        input.typeText(*pendingText_);
        pendingText_.reset();
    }
    const double now = world.time().timeAsDouble();
    // Runs everything due, so a slow frame may run several commands. The small tolerance covers
    // rounding: ten steps of 0.1 add up to just under 1.0, and a command at 1.0 should still run
    // then. The loop stops at the first command not yet due, so the list must be sorted by time.
    while (next_ < commands_.size() && commands_[next_].time <= now + 1e-9)
        run(commands_[next_++]);
    // Comes after the commands, so a drag or pinch started in this call puts its fingers down in
    // the same frame.
    advanceGestures(now);
}

// The flag limits this to an Escape that the script pressed; one held by other input is left
// alone.
void ScriptPlayer::releaseKeys() {
    if (backHeld_) {
        host_.world.input().setKey(KeyCode::Escape, false);
        backHeld_ = false;
    }
}

// Each tap takes a fresh finger number, so it cannot be mixed up with a gesture in progress. The
// two pending lists are filled together and must keep the same length, as they are read by one
// index.
void ScriptPlayer::tapAt(Vector2 point) {
    const std::uint64_t finger = nextFinger_++;
    host_.world.input().touchDown(finger, point);
    pendingUps_.push_back(finger);
    pendingUpPositions_.push_back(point);
}

void ScriptPlayer::run(const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    World& world = host_.world;
    const auto& n = c.numbers;
    auto needAr = [&]() {
        if (!host_.ar)
            log::warning("script line " + std::to_string(c.line) +
                         ": AR command without the simulated platform, skipped");
        return host_.ar != nullptr;
    };
    // Looked up when the command runs, so the node may have been created by earlier commands. A
    // missing node and one without a screen point give the same warning.
    auto nodePoint = [&]() -> std::optional<Vector2> {
        Node* node = world.find(c.name);
        auto point = node ? screenPointOf(world, *node) : std::nullopt;
        if (!point)
            log::warning("script line " + std::to_string(c.line) + ": no node '" + c.name +
                         "' on screen");
        return point;
    };
    switch (c.kind) {
        case Kind::Recognise:
            // Without a text of its own, the target's identifier doubles as its name.
            if (needAr())
                host_.ar->recognise(c.name, c.text.empty() ? c.name : c.text);
            break;
        case Kind::Found:
            if (needAr())
                host_.ar->found();
            break;
        case Kind::Lost:
            if (needAr())
                host_.ar->lost();
            break;
        case Kind::Pose:
            if (needAr())
                host_.ar->setPose(
                    {{static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])},
                     Quaternion::Euler(static_cast<float>(n[3]), static_cast<float>(n[4]),
                                       static_cast<float>(n[5]))});
            break;
        case Kind::Tap:
            tapAt({static_cast<float>(n[0]), static_cast<float>(n[1])});
            break;
        case Kind::Press:
        case Kind::TapNode:
            if (auto p = nodePoint())
                tapAt(*p);
            break;
        case Kind::Type:
            // The text is queued only when the tap could be made, so it does not end up in
            // whichever field had the focus before.
            if (auto p = nodePoint()) {
                tapAt(*p);
                pendingText_ = c.text;
            }
            break;
        case Kind::Slide:
            log::warning("script line " + std::to_string(c.line) + ": slide is not supported");
            break;
        // Starts from the scripted time, not the time of this frame, so a late frame does not
        // lengthen the drag. From (100, 200) to (300, 200), t = 0.25 gives (150, 200).
        case Kind::Drag: {
            const Vector2 from{static_cast<float>(n[0]), static_cast<float>(n[1])};
            const Vector2 to{static_cast<float>(n[2]), static_cast<float>(n[3])};
            gestures_.push_back({c.time, n[4], {nextFinger_++}, [from, to](float t) {
                                     return std::vector<Vector2>{from + (to - from) * t};
                                 }});
            break;
        }
        // Two fingers on a horizontal line, equally far from the centre. For distances from 100 to
        // 300, t = 0.5 gives half = 0.5 * (100 + 200 * 0.5) = 100, so the fingers are 200 apart.
        case Kind::Pinch: {
            const Vector2 centre{static_cast<float>(n[0]), static_cast<float>(n[1])};
            const auto fromDistance = static_cast<float>(n[2]);
            const auto toDistance = static_cast<float>(n[3]);
            const std::uint64_t a = nextFinger_++;
            const std::uint64_t b = nextFinger_++;
            gestures_.push_back({c.time, n[4], {a, b}, [=](float t) {
                                     const float half =
                                         0.5f * (fromDistance + (toDistance - fromDistance) * t);
                                     return std::vector<Vector2>{centre - Vector2(half, 0),
                                                                 centre + Vector2(half, 0)};
                                 }});
            break;
        }
        case Kind::Resize:
            if (host_.resize)
                host_.resize(static_cast<int>(n[0]), static_cast<int>(n[1]));
            break;
        // Any name but "portrait" turns the device to landscape left.
        case Kind::Turn:
            world.screen().setDeviceOrientation(c.name == "portrait"
                                                    ? DeviceOrientation::Portrait
                                                    : DeviceOrientation::LandscapeLeft);
            break;
        case Kind::Network:
            if (host_.device)
                host_.device->setReachabilityOverride(
                    c.name == "on" ? NetworkReachability::ReachableViaLocalAreaNetwork
                                   : NetworkReachability::NotReachable);
            break;
        case Kind::Focus:
            // Held keys and fingers are let go before the world is told that the focus is gone.
            if (c.name == "lost")
                world.input().releaseAll();
            world.setApplicationFocused(c.name != "lost");
            break;
        // Any name but "on" resumes. The world and the simulated platform are switched together.
        case Kind::Pause:
            world.setApplicationPaused(c.name == "on");
            if (host_.ar)
                host_.ar->pause(c.name == "on");
            break;
        case Kind::Back:
            // Held for one frame: `releaseKeys` lets it go at the next call.
            world.input().setKey(KeyCode::Escape, true);
            backHeld_ = true;
            break;
        case Kind::Quit:
            world.application().quit();
            break;
    }
}

// Moves each gesture one step: fingers down at the start position on its first call, moves after
// that, and a last move followed by the release once its time is up.
void ScriptPlayer::advanceGestures(double now) {
    Input& input = host_.world.input();
    for (auto it = gestures_.begin(); it != gestures_.end();) {
        Gesture& g = *it;
        // The share of the gesture done, capped at 1 so that a late frame does not overshoot the
        // end. With start 2.0 and duration 0.5, now = 2.25 gives 0.5. A duration of 0 gives 1 at
        // once and avoids the division.
        const float t =
            g.duration > 0 ? static_cast<float>(std::min(1.0, (now - g.start) / g.duration)) : 1.0f;
        // The first call uses 0 even if time has already passed, so the touch begins exactly at
        // the start point. Even a gesture of zero duration thus takes two calls: down, then move
        // to the end and up.
        const std::vector<Vector2> points = g.positions(g.begun ? t : 0.0f);
        for (std::size_t i = 0; i < g.fingers.size(); ++i) {
            if (!g.begun)
                input.touchDown(g.fingers[i], points[i]);
            else
                input.touchMove(g.fingers[i], points[i]);
        }
        // The fingers were just moved to the end position, so they are released exactly there.
        if (g.begun && t >= 1.0f) {
            for (std::size_t i = 0; i < g.fingers.size(); ++i)
                input.touchUp(g.fingers[i], points[i]);
            // erase returns the next gesture, so the iterator must not be advanced again.
            it = gestures_.erase(it);
            continue;
        }
        g.begun = true;
        ++it;
    }
}

}  // namespace korvel
