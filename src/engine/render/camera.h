#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "engine/render/render_texture.h"
#include "engine/scene/component.h"

namespace korvel {

class MaterialBlitter;
class World;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
enum class DepthTextureMode { None, Depth };

// Looks along its node's forward axis (+z, left-handed) and draws into its viewport of the screen,
// or into `targetTexture` when set. Cameras draw in increasing `depth`. The main camera is the
// first enabled camera of an active node tagged "MainCamera".
//
// Screen points are pixels from the bottom-left of the screen (or target) with z the distance
// in world units in front of the camera; viewport points are the same with x and y in 0..1 of
// the camera's viewport. The node's scale does not affect the camera.
class Camera : public Cloneable<Camera> {
  public:
    bool orthographic = false;
    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    // Half the vertical size of the view when orthographic, in world units.
    float orthographicSize = 5.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // Normalised viewport of the screen or target.
    Rect rect{0, 0, 1, 1};
    float depth = 0.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
    std::uint32_t cullingMask = ~0u;
    DepthTextureMode depthTextureMode = DepthTextureMode::None;
    std::shared_ptr<RenderTexture> targetTexture;

    // The viewport in pixels of the screen or of the live target texture.
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    // Width over height of the viewport; 1 for an empty one.
    float aspect() const;

    Matrix4x4 projectionMatrix() const;
    // World to camera space, where the camera looks down +z.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const;

    Vector3 worldToScreenPoint(Vector3 world) const;
    Vector3 screenToWorldPoint(Vector3 screen) const;
    Vector3 worldToViewportPoint(Vector3 world) const;
    Vector3 viewportToWorldPoint(Vector3 viewport) const;
    Vector3 screenToViewportPoint(Vector3 screen) const;
    Vector3 viewportToScreenPoint(Vector3 viewport) const;
    // From the near plane through the point; z of the point is ignored. Non-finite points give
    // a ray that hits nothing.
    Ray screenPointToRay(Vector3 screen) const;
    Ray viewportPointToRay(Vector3 viewport) const;

    // Corners of the view at distance `z` for the normalised `viewport`, in camera space,
    // ordered bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> calculateFrustumCorners(Rect viewport, float z) const;

    // Runs the node's live image effects in order from `source` to `destination` (a plain
    // copy without any), handing them the depth texture, the far-plane corners and the drawing
    // renderer's material blits.
    void applyImageEffects(const RenderTexture& source, RenderTexture& destination,
                           const RenderTexture* depthTexture = nullptr,
                           MaterialBlitter* blitter = nullptr);

    static Camera* main(const World& world);
    // Enabled cameras of active nodes, by increasing depth (tree order among equals).
    static std::vector<Camera*> allCameras(const World& world);

  private:
    // Camera-space point of a viewport point at distance z.
    Vector3 viewportToCamera(Vector3 viewport) const;
};

}  // namespace korvel
