/*
 * Turns a transform by one of three modes, in local or world space. startup captures the starting
 * rotation and, where the mode needs it, a precomputed turn or a pair of Euler angles; render
 * builds each frame's rotation from that captured state and never from the current one, so errors
 * do not add up. current and apply hide which space is in use.
 */
#include "engine/tween/tween_rotation.h"

#include "engine/scene/transform.h"

namespace korvel {

RotationTween::RotationTween(TweenManager& manager, TweenTarget target, Transform& transform,
                             bool local, RotateMode mode, Quaternion end, Vector3 endEuler,
                             float duration)
    : Tween(manager, duration, std::move(target)),
      transform_(transform),
      local_(local),
      mode_(mode),
      endArg_(end),
      endEulerArg_(endEuler) {}

Quaternion RotationTween::current() const {
    return local_ ? transform_.localRotation() : transform_.rotation();
}

void RotationTween::apply(Quaternion q) {
    if (local_)
        transform_.setLocalRotation(q);
    else
        transform_.setRotation(q);
}

void RotationTween::startup() {
    start_ = current();
    switch (mode_) {
        case RotateMode::Fast: {
            // Relative: the end is reached by turning about the node's own axes.
            const Quaternion end = relative() ? start_ * endArg_ : endArg_;
            // The turn multiplies from the left, so turn_ * start_ gives the end rotation at p =
            // 1.
            turn_ = (end * Quaternion::Inverse(start_)).normalized();
            break;
        }
        case RotateMode::Beyond360:
            startEuler_ = start_.eulerAngles();
            endEuler_ = relative() ? startEuler_ + endEulerArg_ : endEulerArg_;
            break;
        case RotateMode::LocalAxisAdd:
            break;
    }
}

void RotationTween::render(std::int64_t pass, double local, bool) {
    if (!checkAlive())
        return;
    const float loopsDone = loopType() == LoopType::Incremental ? static_cast<float>(pass) : 0.0f;
    // Whole passes are added to the progress, so halfway through pass 2 an incremental 90 degree
    // LocalAxisAdd gives p = 2.5, or 225 degrees.
    const float p = loopsDone + progress(local);
    switch (mode_) {
        case RotateMode::Fast:
            apply(Quaternion::SlerpUnclamped(Quaternion::identity(), turn_, p) * start_);
            break;
        case RotateMode::Beyond360:
            apply(Quaternion::Euler(Vector3::LerpUnclamped(startEuler_, endEuler_, p)));
            break;
        case RotateMode::LocalAxisAdd:
            // Multiplying on the right makes the angles act about the node's own axes.
            apply(start_ * Quaternion::Euler(endEulerArg_ * p));
            break;
    }
}

}  // namespace korvel
