#pragma once

#include <memory>

#include "engine/math/rect.h"
#include "engine/render/texture2d.h"
#include "engine/scene/component.h"

namespace korvel {

// The device camera's picture, drawn by the renderer behind everything the camera on this node
// shows. The picture fills the viewport and keeps its proportions: what sticks out is cropped.
class CameraBackground : public Cloneable<CameraBackground> {
  public:
    std::shared_ptr<Texture2D> texture;

    // The part of the picture (normalised, v up) that fills a viewport of `viewportAspect`.
    static Rect visibleRect(float pictureAspect, float viewportAspect);
    // Vertical field of view, in degrees, of a camera that sees exactly the visible part of a
    // picture taken with vertical field of view `pictureFieldOfView`, so that the scene drawn
    // over it lines up with what the picture shows.
    static float fieldOfView(float pictureFieldOfView, float pictureAspect, float viewportAspect);
};

}  // namespace korvel
