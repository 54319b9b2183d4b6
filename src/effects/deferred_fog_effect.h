#pragma once

#include <array>
#include <memory>

#include "engine/math/vector.h"
#include "engine/render/image_effect.h"
#include "engine/scene/node.h"

namespace korvel {

class Camera;
class Material;
class Shader;

// Fogs the camera's picture by the distance of each pixel: the fog shader rebuilds each pixel's
// view ray from the far plane's corners and the camera's depth, and mixes in the scene's fog
// colour.
class DeferredFogEffect : public ImageEffect {
  public:
    const Shader* deferredFog = nullptr;
    std::shared_ptr<Material> fogMaterial;
    Ref<Camera> deferredCamera;
    std::array<Vector3, 4> frustumCorners;
    std::array<Vector4, 4> vectorArray;

    void onRenderImage(const RenderTexture& source, RenderTexture& destination,
                       const ImageEffectContext& context) override;

  private:
    bool warned_ = false;
};

}  // namespace korvel
