/*
 * Turns a timed list of commands into input and direct calls on the world, so that a session can
 * run without a user. play stores the list and its start time; update then, in each frame,
 * releases a held back key, advances the running gestures and runs the commands that have come
 * due. Taps, drags and pinches only queue a Gesture, which stepGestures plays as touches over the
 * following frames. Commands that name a node look it up through findActive; when it is missing
 * they log a warning with the script line, and the script goes on.
 */
#include "scripting/script_runner.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {

namespace {

// Depth-first search that tests a node before its children, so a parent wins over a descendant of
// the same name. An inactive node ends the search of its whole subtree.
Node* firstActive(Node& node, const std::string& name) {
    if (!node.activeInHierarchy())
        return nullptr;
    if (node.name() == name)
        return &node;
    for (const auto& child : node.children()) {
        if (Node* found = firstActive(*child, name))
            return found;
    }
    return nullptr;
}

Vector2 lerp(Vector2 a, Vector2 b, float t) {
    return a + (b - a) * t;
}

// Unscaled time keeps the script at its pace when the world's time scale changes.
double secondsOf(const World& world) {
    return world.time().unscaledNanoseconds() * 1e-9;
}

}  // namespace

// Command times count from this call, and a new call starts again at the first command of its
// list.
void ScriptRunner::play(std::vector<ScriptCommand> commands, ArPlatform& platform) {
    commands_ = std::move(commands);
    next_ = 0;
    platform_ = &platform;
    simulated_ = dynamic_cast<SimulatedArPlatform*>(&platform);
    start_ = secondsOf(world());
}

void ScriptRunner::update() {
    const double now = secondsOf(world());
    // A back key pressed by the previous update is released before new commands run, so it stays
    // down for one frame.
    if (backDown_) {
        world().input().setKey(KeyCode::Escape, false);
        backDown_ = false;
    }
    // Before the commands, so a gesture queued below gets its touch-down in the next update.
    stepGestures(now);
    // The loop stops at the first command not yet due, so the list must be in time order: one for
    // 1 s placed after one for 3 s waits until 3 s. The 1e-9 margin keeps rounding from pushing a
    // command a frame late.
    while (platform_ && next_ < commands_.size() && commands_[next_].time <= now - start_ + 1e-9) {
        run(commands_[next_++]);
    }
}

SimulatedArPlatform* ScriptRunner::scriptedCamera(const ScriptCommand& c) const {
    if (!simulated_)
        log::warning("script line " + std::to_string(c.line) +
                     ": this AR platform follows a real camera, which a script cannot move");
    return simulated_;
}

void ScriptRunner::run(const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    World& w = world();
    switch (c.kind) {
        case Kind::Recognise:
            if (auto* camera = scriptedCamera(c))
                camera->recognise(c.name, c.text.empty() ? c.name : c.text);
            break;
        case Kind::Found:
            if (auto* camera = scriptedCamera(c))
                camera->found();
            break;
        case Kind::Lost:
            if (auto* camera = scriptedCamera(c))
                camera->lost();
            break;
        case Kind::Pose:
            if (auto* camera = scriptedCamera(c))
                camera->setPose(
                    {{static_cast<float>(c.numbers[0]), static_cast<float>(c.numbers[1]),
                      static_cast<float>(c.numbers[2])},
                     Quaternion::Euler(static_cast<float>(c.numbers[3]),
                                       static_cast<float>(c.numbers[4]),
                                       static_cast<float>(c.numbers[5]))});
            break;
        case Kind::Press:
            press(c);
            break;
        case Kind::Tap:
            tapAt({static_cast<float>(c.numbers[0]), static_cast<float>(c.numbers[1])});
            break;
        case Kind::TapNode: {
            Node* node = findActive(c.name);
            Vector2 point;
            if (!node || !screenPointOf(*node, point)) {
                log::warning("script line " + std::to_string(c.line) + ": no active node '" +
                             c.name + "' on the screen");
                break;
            }
            tapAt(point);
            break;
        }
        case Kind::Drag:
            gestures_.push_back(
                {{{nextFinger_++,
                   {static_cast<float>(c.numbers[0]), static_cast<float>(c.numbers[1])},
                   {static_cast<float>(c.numbers[2]), static_cast<float>(c.numbers[3])}}},
                 secondsOf(world()),
                 c.numbers[4]});
            break;
        case Kind::Pinch: {
            const Vector2 centre{static_cast<float>(c.numbers[0]),
                                 static_cast<float>(c.numbers[1])};
            // The scripted distances lie between the fingers, so each finger takes half. With
            // centre x 540 and distances 200 to 600, the fingers start at 440 and 640 and end at
            // 240 and 840.
            const float from = static_cast<float>(c.numbers[2]) * 0.5f;
            const float to = static_cast<float>(c.numbers[3]) * 0.5f;
            Gesture pinch;
            pinch.fingers.push_back(
                {nextFinger_++, centre - Vector2{from, 0}, centre - Vector2{to, 0}});
            pinch.fingers.push_back(
                {nextFinger_++, centre + Vector2{from, 0}, centre + Vector2{to, 0}});
            pinch.start = secondsOf(world());
            pinch.duration = c.numbers[4];
            gestures_.push_back(std::move(pinch));
            break;
        }
        case Kind::Type: {
            Node* node = findActive(c.name);
            InputField* field = node ? node->getComponent<InputField>() : nullptr;
            if (!field || !field->isInteractable()) {
                log::warning("script line " + std::to_string(c.line) + ": no editable field '" +
                             c.name + "'");
                break;
            }
            field->setText(c.text);
            field->onEndEdit.invoke(field->text());
            break;
        }
        case Kind::Slide: {
            Node* node = findActive(c.name);
            Slider* slider = node ? node->getComponent<Slider>() : nullptr;
            if (!slider || !slider->isInteractable()) {
                log::warning("script line " + std::to_string(c.line) + ": no slider '" + c.name +
                             "'");
                break;
            }
            slider->setValue(static_cast<float>(c.numbers[0]));
            break;
        }
        case Kind::Resize:
            w.screen().setSize(static_cast<int>(c.numbers[0]), static_cast<int>(c.numbers[1]));
            break;
        case Kind::Turn:
            turn(c.name);
            break;
        case Kind::Network:
            if (setNetwork) {
                setNetwork(c.name == "on");
            } else {
                log::warning("script line " + std::to_string(c.line) +
                             ": this host cannot switch the network");
            }
            break;
        case Kind::Focus:
            // Held touches and keys are released before the world learns that it lost focus.
            if (c.name == "lost")
                w.input().releaseAll();
            w.setApplicationFocused(c.name == "gained");
            break;
        case Kind::Formats: {
            std::set<CameraPixelFormat> formats;
            std::istringstream names(c.text);
            // Names are separated by white space, and one that matches no format is left out of
            // the set.
            for (std::string name; names >> name;) {
                if (auto format = cameraPixelFormatNamed(name))
                    formats.insert(*format);
            }
            if (auto* camera = scriptedCamera(c))
                camera->setSupportedFormats(std::move(formats));
            break;
        }
        case Kind::Pause:
            // Goes to platform_ itself and not through scriptedCamera, so it also reaches a
            // platform with a real camera.
            platform_->pause(c.name == "on");
            w.setApplicationPaused(c.name == "on");
            break;
        case Kind::Fullscreen: {
            Node* node = findActive(c.name);
            if (!node || !openFullscreen) {
                log::warning("script line " + std::to_string(c.line) + ": cannot open '" + c.name +
                             "' fullscreen");
                break;
            }
            openFullscreen(*node);
            break;
        }
        case Kind::Back:
            w.input().setKey(KeyCode::Escape, true);
            backDown_ = true;
            break;
        case Kind::Quit:
            w.application().quit();
            break;
    }
}

// Tries a Button, then a Toggle, then a Collider, and the first one found decides: a disabled
// button ends the press even if the node also has a toggle. Button and toggle act at once, while a
// collider gets a tap that plays over the next frames.
void ScriptRunner::press(const ScriptCommand& c) {
    const std::string where = "script line " + std::to_string(c.line) + ": ";
    Node* node = findActive(c.name);
    if (!node) {
        log::warning(where + "no active node '" + c.name + "' to press");
        return;
    }
    if (auto* button = node->getComponent<Button>()) {
        if (!button->isInteractable()) {
            log::warning(where + "'" + c.name + "' is not interactable");
            return;
        }
        button->onClick.invoke();
        return;
    }
    if (auto* toggle = node->getComponent<Toggle>()) {
        if (!toggle->isInteractable()) {
            log::warning(where + "'" + c.name + "' is not interactable");
            return;
        }
        toggle->setIsOn(!toggle->isOn());
        return;
    }
    Vector2 point;
    if (node->getComponent<Collider>() && screenPointOf(*node, point)) {
        tapAt(point);
        return;
    }
    log::warning(where + "'" + c.name + "' has nothing to press");
}

// A tap is a gesture of zero duration whose finger starts and ends at the same point: down in one
// update, up in the next.
void ScriptRunner::tapAt(Vector2 screenPoint) {
    gestures_.push_back({{{nextFinger_++, screenPoint, screenPoint}}, secondsOf(world()), 0.0});
}

// Puts the fingers down in a gesture's first step, moves them while it lasts, and lifts them at
// the end point. Time counts from the moment the command ran: a drag of 0.5 s queued at 2.0 s is
// halfway, t = 0.5, at 2.25 s.
void ScriptRunner::stepGestures(double now) {
    Input& input = world().input();
    for (Gesture& g : gestures_) {
        const double elapsed = now - g.start;
        const float t =
            g.duration > 0 ? static_cast<float>(std::clamp(elapsed / g.duration, 0.0, 1.0)) : 1.0f;
        for (const Finger& f : g.fingers) {
            if (!g.down) {
                input.touchDown(f.id, f.from);
            } else if (t < 1.0f || g.duration <= 0) {
                if (g.duration > 0)
                    input.touchMove(f.id, lerp(f.from, f.to, t));
            }
        }
        // down is still false in the first step, so even a gesture shorter than a frame is pressed
        // in one update and lifted in a later one.
        if (g.down && (g.duration <= 0 || t >= 1.0f)) {
            for (const Finger& f : g.fingers) {
                input.touchMove(f.id, f.to);
                input.touchUp(f.id, f.to);
            }
            // Erasing here would break the loop over gestures_; -1 marks the gesture for the
            // erase_if below.
            g.duration = -1;  // ended
        }
        g.down = true;
    }
    std::erase_if(gestures_, [](const Gesture& g) { return g.duration < 0; });
}

Node* ScriptRunner::findActive(const std::string& name) const {
    for (const auto& top : world().sceneRoot().children()) {
        if (Node* found = firstActive(*top, name))
            return found;
    }
    return nullptr;
}

// Finds the screen point at the middle of a rectangle or collider, or at the node's position when
// it has neither. It returns false without a canvas or camera to go by, or when the point is
// behind the camera; use point only when it returns true.
bool ScriptRunner::screenPointOf(Node& node, Vector2& point) const {
    if (auto* rect = node.getComponent<RectTransform>()) {
        const auto corners = rect->worldCorners();
        const Vector3 centre = (corners[0] + corners[2]) * 0.5f;
        // Overlay canvases live in screen pixels; others are seen through a camera.
        Canvas* canvas = nullptr;
        for (Node* n = &node; n && !canvas; n = n->parent())
            canvas = n->getComponent<Canvas>();
        if (!canvas)
            return false;
        // The root canvas's render mode decides for a nested canvas too.
        canvas = canvas->rootCanvas();
        if (canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
            point = {centre.x, centre.y};
            return true;
        }
        Camera* camera = canvas->eventCamera();
        if (!camera)
            return false;
        const Vector3 screen = camera->worldToScreenPoint(centre);
        point = {screen.x, screen.y};
        return screen.z > 0;
    }
    Camera* camera = Camera::main(world());
    if (!camera)
        return false;
    Vector3 centre = node.transform().position();
    // A node's origin need not lie inside its collider, so the middle of the bounds is the better
    // target.
    if (auto* collider = node.getComponent<Collider>())
        centre = collider->bounds().center;
    const Vector3 screen = camera->worldToScreenPoint(centre);
    if (screen.z <= 0)
        return false;
    point = {screen.x, screen.y};
    return true;
}

// Any value other than "portrait" turns the device to landscape.
void ScriptRunner::turn(const std::string& orientation) {
    world().screen().setDeviceOrientation(
        orientation == "portrait" ? DeviceOrientation::Portrait : DeviceOrientation::LandscapeLeft);
}

}  // namespace korvel
