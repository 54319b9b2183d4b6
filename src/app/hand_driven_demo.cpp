#include "app/hand_driven_demo.h"

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/ui/input_field.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {
namespace {

// The portrait poster is kTargetWorldWidth wide and about 1.41 times that high; the camera sees
// 0.87 of its height in a landscape window (its 4:3 picture cropped), so at 62 the poster's
// height fills about 84 % of the window.
constexpr float kFramingHeight = 62.0f;
constexpr float kNearest = 14.0f;
constexpr float kFarthest = 140.0f;
constexpr float kWidest = 48.0f;
// World units a second while an arrow is held.
constexpr float kSidewaysSpeed = 16.0f;
constexpr float kHeightSpeed = 30.0f;

}  // namespace

Pose HandDrivenDemo::framingPose() {
    return Pose{{0.0f, kFramingHeight, 0.0f}, Quaternion::Euler(90.0f, 180.0f, 0.0f)};
}

void HandDrivenDemo::start() {
    const Pose pose = framingPose();
    sideways_ = pose.position.x;
    height_ = pose.position.y;
    if (platform)
        platform->setPose(pose);
}

bool HandDrivenDemo::typing() const {
    for (const InputField* field : world().sceneRoot().getComponentsInChildren<InputField>()) {
        if (field->isFocused())
            return true;
    }
    return false;
}

void HandDrivenDemo::update() {
    if (!platform)
        return;
    const Input& input = world().input();
    const bool keyPressed = input.getKeyDown(KeyCode::R) || input.getKeyDown(KeyCode::L) ||
                            input.getKeyDown(KeyCode::F);
    if (keyPressed && !typing()) {
        if (input.getKeyDown(KeyCode::R)) {
            platform->recognise(kDemoPosterId, kDemoPosterName);
            platform->found();
        } else if (input.getKeyDown(KeyCode::L)) {
            platform->lost();
        } else {
            platform->found();
        }
    }
    const float dt = world().time().deltaTime();
    const float sideways = (input.getKey(KeyCode::RightArrow) ? 1.0f : 0.0f) -
                           (input.getKey(KeyCode::LeftArrow) ? 1.0f : 0.0f);
    const float nearer = (input.getKey(KeyCode::UpArrow) ? 1.0f : 0.0f) -
                         (input.getKey(KeyCode::DownArrow) ? 1.0f : 0.0f);
    if (sideways == 0.0f && nearer == 0.0f)
        return;
    // Looking down with the poster upright, the picture's right is the world's -x.
    sideways_ = std::clamp(sideways_ - sideways * kSidewaysSpeed * dt, -kWidest, kWidest);
    height_ = std::clamp(height_ - nearer * kHeightSpeed * dt, kNearest, kFarthest);
    Pose pose = platform->pose();
    pose.position.x = sideways_;
    pose.position.y = height_;
    platform->setPose(pose);
}

}  // namespace korvel
