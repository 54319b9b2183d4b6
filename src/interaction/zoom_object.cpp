#include "interaction/zoom_object.h"

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/math/vector_text.h"

namespace korvel {

namespace {

// Pixels of spread change per second for one unit of scale; negative because a positive change
// means the fingers close.
constexpr float kPixelsPerScale = -5.0f;

}  // namespace

void ZoomObject::awake() {
    if (!target)
        return;
    originalZoom = target->transform().localScale();
    maxZoomIn = originalZoom.x;
}

void ZoomObject::Reset() {
    delta = 0.0f;
    zoom = maxZoomIn;
    if (target)
        target->transform().setLocalScale(originalZoom);
    isZooming = false;
}

void ZoomObject::update() {
    const Input& input = world().input();
    if (input.touchCount() != 2) {
        isZooming = false;
        return;
    }
    isZooming = true;
    const Touch t0 = input.getTouch(0);
    const Touch t1 = input.getTouch(1);
    log::info("Touch zero " + toText(t0.deltaPosition));
    log::info("Touch one" + toText(t1.deltaPosition));
    const Vector2 previous0 = t0.position - t0.deltaPosition;
    const Vector2 previous1 = t1.position - t1.deltaPosition;
    delta = (previous0 - previous1).magnitude() - (t0.position - t1.position).magnitude();
    if (delta == 0.0f)
        return;
    // The engine's clamp takes the lower limit first: with `maxZoomOut` below the start scale
    // the scale settles on `maxZoomOut` instead of failing.
    zoom = Mathf::Clamp(zoom + delta * world().time().deltaTime() / kPixelsPerScale, maxZoomIn,
                        maxZoomOut);
    if (target)
        target->transform().setLocalScale({zoom, zoom, zoom});
}

}  // namespace korvel
