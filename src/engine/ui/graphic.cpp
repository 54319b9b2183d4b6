/*
 * Finds the canvas of a graphic and decides whether a screen point hits it. Raycast runs the flag,
 * canvas and group checks before the geometric ones, and takes no account of alpha, so a fully
 * transparent graphic can still be hit.
 */
#include "engine/ui/graphic.h"

#include "engine/math/mathf.h"
#include "engine/scene/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace korvel {

RectTransform* Graphic::rectTransform() const {
    return node().getComponent<RectTransform>();
}

Canvas* Graphic::canvas() const {
    return node().getComponentInParent<Canvas>();
}

float Graphic::effectiveAlpha() const {
    return Mathf::Clamp01(color.a) * CanvasGroup::alphaAt(node());
}

bool Graphic::raycast(Vector2 screenPoint) const {
    if (!raycastTarget || !enabled() || !node().activeInHierarchy())
        return false;
    const Canvas* owner = canvas();
    if (!owner || !owner->enabledInHierarchy() || !CanvasGroup::blocksRaycastsAt(node()))
        return false;
    const Camera* camera = owner->eventCamera();
    // A null camera is how the rectangle tests are told of an overlay, so a world-space canvas
    // without one has to stop here.
    if (owner->rootCanvas()->renderMode == CanvasRenderMode::WorldSpace && !camera)
        return false;
    const RectTransform* rect = rectTransform();
    if (!rect || !rect_transform_utility::rectangleContainsScreenPoint(*rect, screenPoint, camera))
        return false;
    // Starts at the parent, so a mask does not clip a graphic on its own node.
    for (const Node* n = node().parent(); n; n = n->parent()) {
        const Mask* mask = n->getComponent<Mask>();
        const RectTransform* clip = n->getComponent<RectTransform>();
        if (mask && mask->enabled() && clip &&
            !rect_transform_utility::rectangleContainsScreenPoint(*clip, screenPoint, camera))
            return false;
    }
    return true;
}

}  // namespace korvel
