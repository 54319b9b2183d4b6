#pragma once

#include <string_view>

namespace korvel {

class Shader;
class ShaderRegistry;

// The effects' shaders, by the names the screens give their materials: the chroma-key video
// ("_keyingColor", "_thresh"), the clipping plane ("_ClippingPlane", "_ClippingColor",
// "_ClippingColorWidth"), the model dissolve ("_Dissolveamout", "_Noise", "_Noisefactor",
// "_Noisethickness", "_Dissolve_Color", "_boundingboxbottom", "_boudingboxtop") and the deferred
// fog image effect ("_FrustumCorners", with the camera's depth as "_CameraDepthTexture").
inline constexpr std::string_view kChromaKeyShader = "Korvel/ChromaKey";
inline constexpr std::string_view kClippingPlaneShader = "Korvel/ClippingPlane";
inline constexpr std::string_view kDissolveShader = "Korvel/Dissolve";
inline constexpr std::string_view kDeferredFogShader = "Korvel/DeferredFog";
// The effect shader of that name in `shaders`, registered there with the others on first use;
// null for a name that is no effect's.
const Shader* effectShader(ShaderRegistry& shaders, std::string_view name);

}  // namespace korvel
