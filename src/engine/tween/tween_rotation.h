#pragma once

#include "engine/math/quaternion.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

namespace korvel {

class Transform;

// Turns a transform, in world or local space, by one of the rotate modes.
class RotationTween final : public Tween {
  public:
    RotationTween(TweenManager& manager, TweenTarget target, Transform& transform, bool local,
                  RotateMode mode, Quaternion end, Vector3 endEuler, float duration);

  private:
    void startup() override;
    void render(std::int64_t pass, double local, bool newPass) override;
    Quaternion current() const;
    void apply(Quaternion q);

    Transform& transform_;
    bool local_;
    RotateMode mode_;
    Quaternion endArg_;
    Vector3 endEulerArg_;
    Quaternion start_;
    Quaternion turn_;  // Fast: rotation from start to end
    Vector3 startEuler_;
    Vector3 endEuler_;
};

}  // namespace korvel
