#include "effects/deferred_fog_effect.h"

#include "engine/core/log.h"
#include "engine/math/rect.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"

namespace korvel {

void DeferredFogEffect::onRenderImage(const RenderTexture& source, RenderTexture& destination,
                                      const ImageEffectContext& context) {
    if (!deferredFog) {
        // Without its shader the effect passes the picture on as it is.
        if (!warned_)
            log::warning("Deferred fog on " + node().name() + " has no fog shader");
        warned_ = true;
        Graphics::blit(source, destination);
        return;
    }
    if (!fogMaterial) {
        deferredCamera = node().getComponent<Camera>();
        fogMaterial = std::make_shared<Material>(deferredFog);
    }
    Camera& camera = deferredCamera ? *deferredCamera : context.camera;
    frustumCorners = camera.calculateFrustumCorners(Rect(0, 0, 1, 1), camera.farClipPlane);
    // The engine lists bottom-left, top-left, top-right, bottom-right; the shader wants them
    // bottom-left, bottom-right, top-left, top-right.
    const std::size_t order[4] = {0, 3, 1, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector3 c = frustumCorners[order[i]];
        vectorArray[i] = {c.x, c.y, c.z, 0.0f};
    }
    fogMaterial->setVectorArray("_FrustumCorners",
                                std::vector<Vector4>(vectorArray.begin(), vectorArray.end()));
    context.blit(source, destination, *fogMaterial);
}

}  // namespace korvel
