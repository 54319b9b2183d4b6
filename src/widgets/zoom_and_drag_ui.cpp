/*
 * Scales and positions the fullscreen picture from the current gesture, frame by frame. During a
 * pinch, update switches the scroll view off and zoomBy scales the content about the pinch's
 * start. Another kind of move leaves everything alone. With no move, the bounds are applied again
 * and the scroll view is switched back on. currentZoom follows the content's scale, and Reset puts
 * both back to 1.
 */
#include "widgets/zoom_and_drag_ui.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/math/number_text.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "interaction/input_manager.h"
#include "interaction/pinch_move.h"

namespace korvel {

void ZoomAndDragUI::update() {
    InputManager* recogniser = InputManager::Instance(world());
    const std::shared_ptr<Move> move = recogniser ? recogniser->currentMove : nullptr;
    if (move && dynamic_cast<const PinchMove*>(move.get())) {
        if (!scrollRect || !scrollRect->node().activeInHierarchy())
            return;
        scrollRect->setEnabled(false);
        const Screen& screen = world().screen();
        // A negative Magnitude enlarges: -10 over a frame of 0.02 s on a 2000 by 1000 screen gives
        // 0.02 * 10 * 2 = 0.4 more zoom.
        magnitude = world().time().deltaTime() * -move->Magnitude() *
                    static_cast<float>(screen.width()) / static_cast<float>(screen.height());
        if (magnitude != 0.0f)
            zoomBy(move->GetStartPosition());
    }
    if (move)
        return;
    // Runs in each frame without a gesture, so content that the scroll view has moved is brought
    // back within the bounds.
    UpdateBoundingBox();
    if (scrollRect && scrollRect->node().activeInHierarchy() && !scrollRect->enabled())
        scrollRect->setEnabled(true);
}

void ZoomAndDragUI::zoomBy(Vector2 pinchStart) {
    if (!targetParent)
        return;
    Transform& content = targetParent->node().transform();
    const Vector3 position = content.position();
    pinchCenter = {pinchStart.x - position.x, pinchStart.y - position.y, -position.z};
    // The step is additive but the scale is multiplied, hence the ratio: from zoom 1 a step of
    // 0.25 gives 1.25. It needs the old currentZoom, so it comes before the addition.
    deltaZoom = (currentZoom + magnitude) / currentZoom;
    currentZoom += magnitude;
    log::info("GET CURRENT ZOOM" + toText(currentZoom));
    const Vector3 scaled = content.localScale() * deltaZoom;
    content.setLocalScale(scaled);
    const float held = Mathf::Clamp(scaled.x, 1.0f, maxZoom);
    // Beyond a limit the scale actually applied differs from deltaZoom, so no shift is made: from
    // 1.9 a step of 0.3 reaches 2.2, and with maxZoom 2 both scale and currentZoom return to 2.
    if (scaled.x != held) {
        content.setLocalScale({held, held, held});
        currentZoom = Mathf::Clamp(currentZoom, 1.0f, maxZoom);
    } else {
        // Moving the content by this much keeps the point under the pinch where it was.
        pinchCenterDelta = pinchCenter - pinchCenter * deltaZoom;
        // A pinch 100 pixels right of the content's position at ratio 1.25 would drift to 125, so
        // the content moves by 100 - 125 = -25.
        content.setPosition(content.position() + pinchCenterDelta);
    }
    UpdateBoundingBox();
}

void ZoomAndDragUI::Reset() {
    currentZoom = 1.0f;
    magnitude = 0.0f;
    deltaZoom = 0.0f;
    pinchCenter = Vector3::zero();
    pinchCenterDelta = Vector3::one();
    currentMousePosition = Vector3::zero();
    if (!targetParent)
        return;
    if (container)
        targetParent->setAnchoredPosition(container->anchoredPosition());
    targetParent->node().transform().setLocalScale(Vector3::one());
}

void ZoomAndDragUI::UpdateBoundingBox() {
    if (!container || !targetParent || !image)
        return;
    const Texture* picture = image->mainTexture();
    // Width and height serve as divisors below, so a picture without a size leaves the position as
    // it is.
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return;
    const Vector2 viewport = container->size();
    const float W = viewport.x;
    const float H = viewport.y;
    Transform& content = targetParent->node().transform();
    const Vector3 s = content.localScale();
    const Vector3 p = content.localPosition();
    const auto tw = static_cast<float>(picture->width());
    const auto th = static_cast<float>(picture->height());
    const Screen& screen = world().screen();
    // How far the content may move from the centre along an axis where it is scaled past the
    // viewport.
    const float slackX = (W * s.x - W) / 2;
    const float slackY = (H * s.y - H) / 2;
    Vector3 kept;
    if (tw < th && screen.width() > screen.height()) {
        // A portrait picture on a landscape screen fills the viewport's height.
        const float b = H * tw * s.x / th;
        // Here b is the picture's width on screen. With a 1200 by 1000 viewport, an 800 by 1000
        // picture at scale 2 is 1600 wide, so x may run from -200 to 200; at scale 1 it is 800
        // wide and stays centred.
        const float x = b <= W ? 0.0f : Mathf::Clamp(p.x, W / 2 - b / 2, b / 2 - W / 2);
        kept = {x, Mathf::Clamp(p.y, -slackY, slackY), 0.0f};
    } else {
        // Any other picture fills the viewport's width.
        const float b = W * th * s.y / tw;
        // Here b is the height on screen: in a 1000 by 800 viewport a 2000 by 1000 picture is 750
        // high at scale 1.5 and stays centred, while at scale 2 it is 1000 high and y may run from
        // -100 to 100.
        const float y = b <= H ? 0.0f : Mathf::Clamp(p.y, H / 2 - b / 2, b / 2 - H / 2);
        kept = {Mathf::Clamp(p.x, -slackX, slackX), y, 0.0f};
    }
    content.setLocalPosition(kept);
}

}  // namespace korvel
