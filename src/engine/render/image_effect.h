#pragma once

#include <array>

#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"

namespace korvel {

class Camera;
class Material;
class MaterialBlitter;
class RenderTexture;
class Texture;

// What an image effect gets besides the picture.
struct ImageEffectContext {
    Camera& camera;
    // The camera's depth (0 near .. 1 far), or null when the renderer did not make one.
    const RenderTexture* depthTexture;
    // The far plane's corners in camera space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> frustumCorners;
    // The drawing renderer's, or null where effects run on the CPU alone.
    MaterialBlitter* blitter = nullptr;

    // Draws `source` through the material with the renderer's programs; without a renderer the
    // picture is copied as it is.
    void blit(const Texture& source, RenderTexture& destination, const Material& material) const;
};

// A post-processing step on a camera's node: after the camera drew its picture, each live effect
// in component order draws its source into its destination (e.g. with the context's blit through
// a material).
class ImageEffect : public Behaviour {
  public:
    virtual void onRenderImage(const RenderTexture& source, RenderTexture& destination,
                               const ImageEffectContext& context) = 0;
};

}  // namespace korvel
