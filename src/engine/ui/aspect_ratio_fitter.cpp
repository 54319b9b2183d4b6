/*
 * Resizes a rectangle to a given width-to-height ratio. Two modes keep one side and derive the
 * other from it, while the parent modes compute a size from the parent's rectangle and centre the
 * result.
 */
#include "engine/ui/aspect_ratio_fitter.h"

#include <cmath>

#include "engine/scene/node.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

void AspectRatioFitter::apply() {
    RectTransform* rt = node().getComponent<RectTransform>();
    if (!rt || aspectMode == AspectMode::None)
        return;
    // The negated comparison also turns away zero and negative ratios before anything is divided
    // by them.
    if (!std::isfinite(aspectRatio) || !(aspectRatio > 0.0f))
        return;
    const Vector2 size = rt->rect().size();
    switch (aspectMode) {
        case AspectMode::None:
            return;
        case AspectMode::WidthControlsHeight:
            rt->setSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size.x / aspectRatio);
            return;
        case AspectMode::HeightControlsWidth:
            rt->setSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size.y * aspectRatio);
            return;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            const RectTransform* parent = rt->parentRect();
            if (!parent)
                return;
            const Vector2 room = parent->rect().size();
            // For a 200 by 100 parent and ratio 1 this is true: fitting gives 100 by 100,
            // enveloping 200 by 200.
            const bool wider = room.y > 0.0f && room.x / room.y > aspectRatio;
            // Fitting takes the parent's height when the parent is wider than the ratio;
            // enveloping takes its width then.
            const bool byHeight = (aspectMode == AspectMode::FitInParent) == wider;
            const Vector2 wanted = byHeight ? Vector2(room.y * aspectRatio, room.y)
                                            : Vector2(room.x, room.x / aspectRatio);
            rt->setAnchors(Vector2::zero(), Vector2::one());
            // With the anchors stretched over the parent, the size delta is the difference from
            // the parent's size, here (-100, 0) when fitting.
            rt->setSizeDelta(wanted - room);
            rt->setAnchoredPosition(Vector2::zero());
            return;
        }
    }
}

}  // namespace korvel
