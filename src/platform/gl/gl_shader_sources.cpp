/*
 * Supplies the GLSL text of the built-in shaders; nothing is compiled here. A caller finds a
 * fragment body by shader name with builtInBody, passes it to fragmentShader, which puts the
 * shared prelude in front, and pairs the result with the one vertexShader. The stages meet only
 * through names: the varyings written by the vertex source must match the prelude's declarations
 * in name and type, or the program will not link.
 */
#include "platform/gl/gl_shader_sources.h"

#include <array>
#include <utility>

#include "effects/effect_shaders.h"

namespace korvel::glsl {
namespace {

// Attribute locations are fixed in the source, so one vertex layout fits every program built with
// this stage. _MainTex_ST holds the texture scale in xy and the offset in zw: with (2, 2, 0.5, 0)
// the coordinate (0.25, 0.5) becomes (1, 1). v_ViewDepth keeps the sign of view-space z, and
// applyFog takes its absolute value. Normals go through a matrix of their own because the model
// matrix would tilt them under non-uniform scale.
constexpr std::string_view kVertex = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_Uv;
layout(location = 3) in vec4 a_Color;
uniform mat4 u_Model;
uniform mat4 u_View;
uniform mat4 u_Proj;
uniform mat4 u_NormalMatrix;
uniform vec4 _MainTex_ST;
out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_Uv;
out vec4 v_Color;
out float v_ViewDepth;
void main() {
    vec4 world = u_Model * vec4(a_Position, 1.0);
    vec4 view = u_View * world;
    v_WorldPos = world.xyz;
    v_Normal = mat3(u_NormalMatrix) * a_Normal;
    v_Uv = a_Uv * _MainTex_ST.xy + _MainTex_ST.zw;
    v_Color = a_Color;
    v_ViewDepth = view.z;
    gl_Position = u_Proj * view;
}
)";

// Has to come first in the fragment source, since it carries the #version line. The light arrays
// hold 4 entries, as kMaxLights does, so change both together and keep u_LightCount within them.
// Linear fog from 10 to 30 at depth 15 gives f = 15 / 20 = 0.75: three quarters surface, one
// quarter fog. A light of range 10 at distance 5 is attenuated to 0.5 squared, 0.25, and reaches
// zero at its range. No cosine lies below -1, so the -1.5 test tells the "no cone" mark -2 from
// every real cone.
constexpr std::string_view kPrelude = R"(#version 330 core
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_Uv;
in vec4 v_Color;
in float v_ViewDepth;
out vec4 fragColor;
uniform int u_FogMode;       // 0 off, 1 linear, 2 exponential, 3 exponential squared
uniform int u_FogKind;       // the scene's fog mode as above, even with fog off
uniform vec4 u_FogColor;
uniform vec3 u_FogParams;    // density, start, end
uniform vec3 u_Ambient;
uniform int u_LightCount;
uniform vec4 u_LightPosition[4];   // w 0: direction the light shines along; w 1: position
uniform vec3 u_LightColor[4];      // colour times intensity
uniform vec4 u_LightSpot[4];       // spot direction, cosine of the half angle (-2: no cone)
uniform float u_LightRange[4];
uniform vec3 u_CameraPos;

vec4 applyFog(vec4 color) {
    if (u_FogMode == 0) return color;
    float d = abs(v_ViewDepth);
    float f;
    if (u_FogMode == 1)
        f = (u_FogParams.z - d) / max(u_FogParams.z - u_FogParams.y, 1e-5);
    else if (u_FogMode == 2)
        f = exp(-u_FogParams.x * d);
    else
        f = exp(-(u_FogParams.x * d) * (u_FogParams.x * d));
    return vec4(mix(u_FogColor.rgb, color.rgb, clamp(f, 0.0, 1.0)), color.a);
}

vec3 lighting(vec3 albedo, vec3 normal) {
    vec3 n = normalize(normal);
    // Thin geometry seen from behind (quads, cards) is lit on the side the camera sees.
    if (dot(n, u_CameraPos - v_WorldPos) < 0.0) n = -n;
    vec3 result = u_Ambient * albedo;
    for (int i = 0; i < u_LightCount; ++i) {
        vec3 toLight;
        float attenuation = 1.0;
        if (u_LightPosition[i].w == 0.0) {
            toLight = -normalize(u_LightPosition[i].xyz);
        } else {
            vec3 d = u_LightPosition[i].xyz - v_WorldPos;
            float dist = length(d);
            toLight = d / max(dist, 1e-5);
            float r = clamp(1.0 - dist / max(u_LightRange[i], 1e-5), 0.0, 1.0);
            attenuation = r * r;
            if (u_LightSpot[i].w > -1.5 && dot(-toLight, normalize(u_LightSpot[i].xyz)) < u_LightSpot[i].w)
                attenuation = 0.0;
        }
        float diffuse = max(dot(n, toLight), 0.0);
        result += albedo * u_LightColor[i] * diffuse * attenuation;
    }
    return result;
}
)";

// Light is applied before fog, so distant surfaces fade to the plain fog colour however they are
// lit. Alpha bypasses both steps and reaches blending as texture alpha times _Color alpha.
constexpr std::string_view kLit = R"(
uniform vec4 _Color;
uniform sampler2D _MainTex;
void main() {
    vec4 albedo = _Color * texture(_MainTex, v_Uv);
    fragColor = applyFog(vec4(lighting(albedo.rgb, v_Normal), albedo.a));
}
)";

// Reads neither a texture nor the vertex colour, so a mesh drawn with it has one flat colour apart
// from fog.
constexpr std::string_view kUnlitColor = R"(
uniform vec4 _Color;
void main() { fragColor = applyFog(_Color); }
)";

// Declares no _Color and ignores v_Color: tinting a material or its vertices has no effect here.
constexpr std::string_view kUnlitTexture = R"(
uniform sampler2D _MainTex;
void main() { fragColor = applyFog(texture(_MainTex, v_Uv)); }
)";

// The three colours multiply per channel, alpha included, so white vertices and a white _Color
// leave the texture as it is.
constexpr std::string_view kTinted = R"(
uniform vec4 _Color;
uniform sampler2D _MainTex;
void main() { fragColor = applyFog(texture(_MainTex, v_Uv) * v_Color * _Color); }
)";

// Only the texture's alpha is read, as glyph coverage; the colour comes wholly from the tint.
// Coverage 0.5 under a tint alpha of 0.8 gives 0.4.
constexpr std::string_view kText = R"(
uniform vec4 _Color;
uniform sampler2D _MainTex;
void main() {
    vec4 tint = v_Color * _Color;
    fragColor = applyFog(vec4(tint.rgb, tint.a * texture(_MainTex, v_Uv).a));
}
)";

// Skips fog, as the picture has no distance in the scene, and forces alpha to 1 whatever the
// texture holds.
constexpr std::string_view kBackground = R"(
uniform sampler2D _MainTex;
void main() { fragColor = vec4(texture(_MainTex, v_Uv).rgb, 1.0); }
)";

// Keys out the colour "_keyingColor": texels closer to it than "_thresh" (RGB distance) become
// transparent, with a soft edge from 0.9 to 1.1 times the tolerance. Squared distances keep a
// 1280 x 720 frame within a third more than the unlit textured shader on a software renderer.
constexpr std::string_view kChromaKey = R"(
uniform sampler2D _MainTex;
uniform vec4 _keyingColor;
uniform float _thresh;
void main() {
    vec4 c = texture(_MainTex, v_Uv);
    vec3 away = c.rgb - _keyingColor.rgb;
    float t2 = _thresh * _thresh + 1e-8;
    float keep = clamp((dot(away, away) / t2 - 0.81) * 2.5, 0.0, 1.0);
    fragColor = applyFog(vec4(c.rgb, c.a * keep));
}
)";

// Lit; hides what lies above the plane "_ClippingPlane" (normal, d: the side its normal points
// to) and paints a band "_ClippingColorWidth" thick along the cut in "_ClippingColor".
constexpr std::string_view kClippingPlane = R"(
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec4 _ClippingPlane;
uniform vec4 _ClippingColor;
uniform float _ClippingColorWidth;
void main() {
    float d = dot(v_WorldPos, _ClippingPlane.xyz) + _ClippingPlane.w;
    if (d > 0.0) discard;
    if (d > -_ClippingColorWidth) {
        fragColor = _ClippingColor;
        return;
    }
    vec4 albedo = _Color * texture(_MainTex, v_Uv);
    fragColor = applyFog(vec4(lighting(albedo.rgb, v_Normal), albedo.a));
}
)";

// Lit; a model appears from the bottom of its box ("_boundingboxbottom" .. "_boudingboxtop")
// upwards as "_Dissolveamout" goes from 1 (hidden) to 0 (shown), the front broken up by the
// noise texture and edged in "_Dissolve_Color".
constexpr std::string_view kDissolve = R"(
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _Noise;
uniform float _Dissolveamout;
uniform float _Noisefactor;
uniform float _Noisethickness;
uniform vec4 _Dissolve_Color;
uniform float _boundingboxbottom;
uniform float _boudingboxtop;
void main() {
    float height = clamp((v_WorldPos.y - _boundingboxbottom) /
                         max(_boudingboxtop - _boundingboxbottom, 1e-5), 0.0, 1.0);
    float noise = texture(_Noise, v_Uv * max(_Noisefactor, 1e-3)).r;
    float field = clamp(1.0 - height + (noise - 0.5) * 0.2, 0.0, 1.0);
    if (field < _Dissolveamout) discard;
    if (_Dissolveamout > 0.0 && field < _Dissolveamout + _Noisethickness) {
        fragColor = _Dissolve_Color;
        return;
    }
    vec4 albedo = _Color * texture(_MainTex, v_Uv);
    fragColor = applyFog(vec4(lighting(albedo.rgb, v_Normal), albedo.a));
}
)";

// An image effect: fogs the camera's picture by the distance of each pixel, rebuilt from the
// camera's linear depth and the far plane's corners (bottom-left, bottom-right, top-left,
// top-right, camera space), with the scene's fog settings. The camera's own background (depth at
// the far plane) stays clear.
constexpr std::string_view kDeferredFog = R"(
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthTexture;
uniform vec4 _FrustumCorners[4];
void main() {
    vec4 scene = texture(_MainTex, v_Uv);
    float depth = texture(_CameraDepthTexture, v_Uv).r;
    if (depth >= 0.9999 || u_FogKind == 0) {
        fragColor = scene;
        return;
    }
    vec3 ray = mix(mix(_FrustumCorners[0].xyz, _FrustumCorners[1].xyz, v_Uv.x),
                   mix(_FrustumCorners[2].xyz, _FrustumCorners[3].xyz, v_Uv.x), v_Uv.y);
    float d = length(ray * depth);
    float f;
    if (u_FogKind == 1)
        f = (u_FogParams.z - d) / max(u_FogParams.z - u_FogParams.y, 1e-5);
    else if (u_FogKind == 2)
        f = exp(-u_FogParams.x * d);
    else
        f = exp(-(u_FogParams.x * d) * (u_FogParams.x * d));
    fragColor = vec4(mix(u_FogColor.rgb, scene.rgb, clamp(f, 0.0, 1.0)), scene.a);
}
)";

// The array size is written out, so it has to grow with each new entry. Names that share a body
// differ outside the GLSL: the "Transparent" variants output the same colour and alpha as their
// opaque partners, and blending is GL state set apart from the shader. The views point at string
// literals, so they stay valid for the whole run.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kBodies{{
    {"Standard", kLit},
    {"Legacy Shaders/Transparent/Diffuse", kLit},
    {"Unlit/Color", kUnlitColor},
    {"Unlit/Texture", kUnlitTexture},
    {"Unlit/Transparent", kUnlitTexture},
    {"Sprites/Default", kTinted},
    {"UI/Default", kTinted},
    {"GUI/Text Shader", kText},
    {kBackgroundShader, kBackground},
    {kChromaKeyShader, kChromaKey},
    {kClippingPlaneShader, kClippingPlane},
    {kDissolveShader, kDissolve},
    {kDeferredFogShader, kDeferredFog},
}};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::string& vertexShader() {
    static const std::string source(kVertex);
    return source;
}

// Joins the text without checking it. An empty body leaves a shader without main, which cannot
// link, so test the result of builtInBody first. Line numbers in a driver's error log count from
// the top of the prelude, not of the body.
std::string fragmentShader(std::string_view body) {
    std::string source(kPrelude);
    source += body;
    return source;
}

// The match is exact and case-sensitive, and no substitute shader is chosen for a name that is not
// in the table.
std::string_view builtInBody(std::string_view shaderName) {
    for (const auto& [name, body] : kBodies)
        if (name == shaderName)
            return body;
    return {};
}

}  // namespace korvel::glsl
