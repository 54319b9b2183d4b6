#pragma once

#include <memory>

#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"
#include "platform/ar_platform.h"
#include "platform/ar_video_background.h"

namespace korvel {

class Texture2D;
class World;

// Shows the AR platform's camera picture behind the camera on its node: each frame, after the
// AR session moved the camera, the newest picture goes into the main texture of the node's child
// "BackgroundPlane", a quad kept just inside the far plane filling the view (or, on a camera
// without that child, into the node's CameraBackground), and the
// camera's field of view is set to what the visible part of the picture covers, so that content
// drawn on the tracked marker lines up with the marker in the picture.
//
// The preview does not depend on which frame formats the system registered for its own use:
// the feed keeps RGB888 registered while it runs.
class ArCameraFeed : public ArVideoBackground {
  public:
    void awake() override;
    void lateUpdate() override;
    void onDestroy() override;

    // The newest camera picture (RGBA8, bottom row first, readable on the CPU), the same texture
    // the node's CameraBackground shows; null before awake.
    const std::shared_ptr<Texture2D>& picture() const { return picture_; }

  private:
    // Turns the picture upright into the texture.
    void show(const CameraImage& image);

    std::shared_ptr<Texture2D> picture_;
    // The platform's picture shown now, held so that the next one is told from it.
    std::shared_ptr<const CameraImage> shown_;
    Ref<Node> plane_;
};

// Puts the camera picture behind the AR camera of a built scene: the node of its ArSession, or
// the main camera's.
void attachCameraFeed(World& world);

}  // namespace korvel
