#pragma once

#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class RawImage;
class RectTransform;
class ScrollRect;

// Pinch-zoom and drag of the fullscreen picture: a pinch of the scene's gesture recogniser
// scales the content about the pinch point between 1 and `maxZoom`, the scroll view drags it,
// and the content is kept so that the picture's edges never come inside the viewport along an
// axis where it is larger than the viewport, and centred along the others. Positions are those
// of the screen-space overlay canvas, in pixels.
class ZoomAndDragUI : public Behaviour {
  public:
    Ref<ScrollRect> scrollRect;
    // The viewport.
    Ref<RectTransform> container;
    // The zoomed and moved content that holds the picture.
    Ref<RectTransform> targetParent;
    // The picture, read for its texture's size.
    Ref<RawImage> image;
    float maxZoom = 2.0f;
    float currentZoom = 1.0f;
    float magnitude = 0.0f;
    Vector3 pinchCenter;
    float deltaZoom = 0.0f;
    Vector3 pinchCenterDelta{1.0f, 1.0f, 1.0f};
    Vector3 currentMousePosition;

    void update() override;

    // Back to scale 1, centred in the viewport.
    void Reset();
    void UpdateBoundingBox();

  private:
    void zoomBy(Vector2 pinchStart);
};

}  // namespace korvel
