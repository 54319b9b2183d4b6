/*
 * Works out how a canvas is scaled, which canvas and camera govern it, and how an overlay root
 * covers the screen. applyScreenLayout takes the factor from scaleFactor, remembers it with the
 * screen size, and sets the transform and rectangle so that the canvas fills the screen in pixels.
 * Nested canvases take their event camera from the outermost canvas.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/scene/node.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

namespace {

// Keeps a bad setting (zero reference, infinite screen) from collapsing the UI.
constexpr float kMinScale = 1e-4f;
constexpr float kMaxScale = 1e4f;

float sane(float factor) {
    if (!std::isfinite(factor))
        return 1.0f;
    return Mathf::Clamp(factor, kMinScale, kMaxScale);
}

}  // namespace

// The remembered screen size and factor are not copied, so the copy does not take the original's
// layout for its own.
Canvas::Canvas(const Canvas& other)
    : Cloneable<Canvas, CanvasBase>(other),
      renderMode(other.renderMode),
      scaleMode(other.scaleMode),
      referenceResolution(other.referenceResolution),
      matchWidthOrHeight(other.matchWidthOrHeight),
      sortingOrder(other.sortingOrder),
      worldCamera(other.worldCamera),
      scaleFactor_(other.scaleFactor_) {}

float Canvas::scaleFactor() const {
    if (renderMode != CanvasRenderMode::ScreenSpaceOverlay)
        return 1.0f;
    if (scaleMode == CanvasScaleMode::ConstantPixelSize)
        return scaleFactor_;
    const Screen& screen = world().screen();
    if (!(referenceResolution.x > 0.0f) || !(referenceResolution.y > 0.0f))
        return 1.0f;
    // Blending logarithms makes doubling and halving cancel out. With a reference of 800 by 600, a
    // 1600 by 300 screen and match 0.5, the logs are 1 and -1, so the factor is 1.
    const float logWidth = std::log2(static_cast<float>(screen.width()) / referenceResolution.x);
    const float logHeight = std::log2(static_cast<float>(screen.height()) / referenceResolution.y);
    const float match = Mathf::Clamp01(matchWidthOrHeight);
    return sane(std::exp2(logWidth + (logHeight - logWidth) * match));
}

void Canvas::setScaleFactor(float factor) {
    scaleFactor_ = sane(factor);
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // The walk goes on to the top, so the last canvas found is the outermost one.
    for (const Node* n = node().parent(); n; n = n->parent()) {
        if (Canvas* c = n->getComponent<Canvas>())
            root = c;
    }
    return root;
}

bool Canvas::enabledInHierarchy() const {
    for (const Node* n = &node(); n; n = n->parent()) {
        // A single disabled canvas on the node or on an ancestor is enough to give false.
        for (const Canvas* c : n->getComponents<Canvas>()) {
            if (!c->enabled())
                return false;
        }
    }
    return true;
}

Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode == CanvasRenderMode::ScreenSpaceOverlay)
        return nullptr;
    if (Camera* camera = root->worldCamera.get())
        return camera;
    return Camera::main(world());
}

void Canvas::applyScreenLayout() {
    if (renderMode != CanvasRenderMode::ScreenSpaceOverlay || !isRootCanvas())
        return;
    RectTransform* rt = node().getComponent<RectTransform>();
    if (!rt)
        return;
    const Screen& screen = world().screen();
    const Vector2 size(static_cast<float>(screen.width()), static_cast<float>(screen.height()));
    const float factor = scaleFactor();
    // Nothing is touched again until the screen size or the factor changes.
    if (size == appliedScreen_ && factor == appliedFactor_)
        return;
    // Recorded first: the setters below lay out the children, which ask for this rectangle.
    appliedScreen_ = size;
    appliedFactor_ = factor;

    // One world unit is one pixel whatever the nodes above the canvas do.
    Transform& t = transform();
    t.setRotation(Quaternion::identity());
    const Transform* parent = t.parent();
    const Vector3 parentScale = parent ? parent->lossyScale() : Vector3::one();
    // A parent scale of almost zero cannot be cancelled out, so the factor is then used undivided.
    auto divide = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
    t.setLocalScale({divide(factor, parentScale.x), divide(factor, parentScale.y),
                     divide(factor, parentScale.z)});
    const Vector3 centre(size.x / 2.0f, size.y / 2.0f, 0.0f);
    // The screen centre is a world position, so it has to be brought into the parent's space
    // before it can serve as a local position.
    const Vector3 local = parent ? parent->InverseTransformPoint(centre) : centre;

    rt->setAnchors(Vector2::zero(), Vector2::zero());
    rt->setPivot({0.5f, 0.5f});
    // Both anchors sit on one point, so the size delta is the full size. A 1920 by 1080 screen at
    // factor 2 gives 960 by 540 units, which the scale brings back to 1920 by 1080 pixels.
    rt->setSizeDelta(size / factor);
    t.setLocalPosition({local.x, local.y, local.z});
    rt->refresh();
}

}  // namespace korvel
