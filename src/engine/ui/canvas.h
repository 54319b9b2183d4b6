#pragma once

#include "engine/math/vector.h"
#include "engine/render/camera.h"
#include "engine/render/canvas_base.h"
#include "engine/scene/object.h"

namespace korvel {

class RectTransform;

enum class CanvasRenderMode {
    // Drawn over everything; its world space is the screen in pixels, origin bottom left.
    ScreenSpaceOverlay,
    // A rectangle placed in the scene like any other node, seen through a camera.
    WorldSpace,
};

enum class CanvasScaleMode {
    // `scaleFactor` as set.
    ConstantPixelSize,
    // The screen compared with `referenceResolution`, blending width and height by
    // `matchWidthOrHeight` (0 width, 1 height) in log space so that the blend is symmetric.
    ScaleWithScreenSize,
};

// The root of a UI: the graphics below it are laid out in its rectangle and drawn and hit in
// tree order (later siblings on top). A screen-space overlay canvas without a canvas above it
// sizes its own rectangle to the screen divided by the scale factor and places itself so that
// one unit of its world space is one screen pixel. A canvas below another canvas is part of that
// canvas and only adds its own enabled switch.
class Canvas : public Cloneable<Canvas, CanvasBase> {
  public:
    Canvas() = default;
    // A copy fits itself to the screen again, wherever it is placed.
    Canvas(const Canvas& other);

    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
    Vector2 referenceResolution{800.0f, 600.0f};
    float matchWidthOrHeight = 0.0f;
    // Higher orders are drawn, and hit, above lower ones.
    int sortingOrder = 0;
    // The camera a world-space canvas is seen through; the main camera when null.
    Ref<Camera> worldCamera;

    // UI units per screen pixel for an overlay canvas; always positive and finite.
    float scaleFactor() const;
    void setScaleFactor(float factor);

    // The outermost canvas this one belongs to (itself at the top).
    Canvas* rootCanvas() const;
    bool isRootCanvas() const { return rootCanvas() == this; }
    // Whether this canvas and every canvas above it are enabled.
    bool enabledInHierarchy() const;
    // The camera used to turn screen points into this canvas's space; null for an overlay.
    Camera* eventCamera() const;

    // Fits a root overlay canvas to the current screen; does nothing when it already fits.
    void applyScreenLayout();

  private:
    float scaleFactor_ = 1.0f;
    Vector2 appliedScreen_;
    float appliedFactor_ = 0.0f;
};

}  // namespace korvel
