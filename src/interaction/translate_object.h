#pragma once

#include "engine/math/vector.h"
#include "engine/render/renderer.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// Moves its target in its own plane while the primary pointer is held, a drag across the whole
// screen moving it 10 units, and keeps it inside the area of `container`. Off at creation: its
// frame step runs once something in the scene switches it on.
class TranslateObject : public Behaviour {
  public:
    Ref<Renderer> container;
    Ref<Node> target;
    Ref<Renderer> targetBoxCollider;
    float maxTranslationUp = 0.0f;
    float maxTranslationDown = 0.0f;
    float maxTranslationRight = 0.0f;
    float maxTranslationLeft = 0.0f;
    bool inverseAxis = true;
    bool translateInX = true;
    bool translateInY = true;
    float horizontalDelta = 0.0f;
    float verticalDelta = 0.0f;
    float transX = 0.0f;
    float transY = 0.0f;
    bool isTranslating = false;
    Vector3 originalPosition;
    Vector3 lastMousePosition;

    // Back where it was at creation.
    void Reset();

    void awake() override;
    void update() override;

  private:
    // Without both renderers there is no area to keep the target in.
    bool hasLimits_ = false;
};

}  // namespace korvel
