#pragma once

#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// Scales its target uniformly with a two-finger pinch, between the scale it had at creation
// (`maxZoomIn`) and `maxZoomOut`: spreading the fingers by 50 pixels in a frame of 1/60 s adds
// 1/6 to the scale.
class ZoomObject : public Behaviour {
  public:
    float maxZoomIn = 1.0f;
    float maxZoomOut = 3.0f;
    Ref<Node> target;
    Vector3 originalZoom = Vector3::one();
    float delta = 0.0f;
    float zoom = 1.0f;
    bool isZooming = false;

    // Back to the scale of creation.
    void Reset();

    void awake() override;
    void update() override;
};

}  // namespace korvel
