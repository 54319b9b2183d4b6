/*
 * Sends an effect's draw to the renderer's blitter, or without one copies the source on the CPU
 * and ignores the material.
 */
#include "engine/render/image_effect.h"

#include "engine/render/graphics.h"
#include "engine/render/material_blitter.h"

namespace korvel {

void ImageEffectContext::blit(const Texture& source, RenderTexture& destination,
                              const Material& material) const {
    if (blitter)
        blitter->blit(source, destination, material);
    else
        Graphics::blit(source, destination);
}

}  // namespace korvel
