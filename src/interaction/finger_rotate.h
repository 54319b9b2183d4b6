#pragma once

#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// Turns its target with a one-finger drag: one pixel, one degree. Horizontal movement turns it
// about its up axis, vertical movement tilts it about its right axis, the tilt kept within
// [-90, 40] degrees.
class FingerRotate : public Behaviour {
  public:
    bool rotateX = true;
    bool rotateY = true;
    bool inverseAxis = true;
    // Its own node when not set.
    Ref<Node> target;
    Vector3 lastMousePosition;
    float horizontalDelta = 0.0f;
    float verticalDelta = 0.0f;
    float rotX = 0.0f;
    float rotY = 0.0f;
    float rotX_final = 0.0f;
    float rotY_final = 0.0f;
    bool isRotating = false;

    // Back to no turn at all.
    void Reset();

    void start() override;
    void update() override;

  private:
    void turn(Vector2 drag);
};

}  // namespace korvel
