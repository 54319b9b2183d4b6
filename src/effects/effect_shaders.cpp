/*
 * Passes the four effect shader descriptions to the registry on each call and returns the one
 * whose name was asked for.
 */
#include "effects/effect_shaders.h"

#include <array>
#include <string>

#include "engine/render/shader.h"
#include "engine/render/shader_registry.h"

namespace korvel {

const Shader* effectShader(ShaderRegistry& shaders, std::string_view name) {
    const std::array<ShaderDescription, 4> effects{{
        {std::string(kChromaKeyShader), 3000, false, true},
        {std::string(kClippingPlaneShader), 2450, true, false},
        {std::string(kDissolveShader), 2450, true, false},
        {std::string(kDeferredFogShader), 4000, false, false},
    }};
    const Shader* named = nullptr;
    // The loop does not stop at a match, so the remaining effects are registered too, even when
    // the name is unknown and null comes back.
    for (const ShaderDescription& effect : effects) {
        const Shader* shader = shaders.registerShader(effect);
        if (effect.name == name)
            named = shader;
    }
    return named;
}

}  // namespace korvel
