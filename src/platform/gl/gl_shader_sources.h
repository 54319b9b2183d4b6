#pragma once

#include <string>
#include <string_view>

namespace korvel {

// GLSL of the built-in shaders. Every program shares one vertex stage (attributes a_Position,
// a_Normal, a_Uv, a_Color; varyings v_WorldPos, v_Normal, v_Uv, v_Color, v_ViewDepth) and the
// fragment prelude, which declares those varyings, `vec4 applyFog(vec4)` and
// `vec3 lighting(vec3 albedo, vec3 normal)` (ambient plus the scene's lights).
namespace glsl {

const std::string& vertexShader();
// The prelude followed by `body`, which defines `void main()` writing `fragColor`.
std::string fragmentShader(std::string_view body);

// Fragment bodies of the built-in shaders by engine shader name; empty for an unknown name.
std::string_view builtInBody(std::string_view shaderName);
// Drawn under every camera that shows the AR camera's picture.
inline constexpr std::string_view kBackgroundShader = "Hidden/CameraBackground";

inline constexpr int kMaxLights = 4;

}  // namespace glsl
}  // namespace korvel
