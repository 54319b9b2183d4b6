// Material state of the GlRenderer's draws: the program's uniforms and textures, blending and
// the scene's lights.
#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/scene/node.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_shader_sources.h"

namespace korvel {

namespace {

// Settles both blending and depth writes in applyBlend. Either condition is enough: an opaque
// shader whose material has queue 3000 still blends. The 2500 limit is also where collectItems
// starts sorting by distance, so change the two together.
bool isTransparent(const Material& material) {
    return material.shader()->transparent() || material.renderQueue() >= 2500;
}

// Walks depth first, a node's own lights before its children's, and an inactive node hides its
// whole subtree. The order matters because setSceneLighting keeps the first lights it meets up to
// its limit.
void collectLights(const Node& node, std::vector<const Light*>& out) {
    if (!node.activeSelf())
        return;
    for (auto* light : node.getComponents<Light>())
        if (light->enabled())
            out.push_back(light);
    for (const auto& child : node.children())
        collectLights(*child, out);
}

// The inverse transpose keeps normals perpendicular to their surface under uneven scale: a model
// scaled by (2, 1, 1) scales normals by (0.5, 1, 1).
Matrix4x4 normalMatrix(const Matrix4x4& model) {
    Matrix4x4 n = model.inverse().transpose();
    // The inverse transpose of a moved model still carries terms of its translation. Clearing the
    // fourth row and column leaves the 3x3 part alone, so position cannot bend a normal.
    n(0, 3) = n(1, 3) = n(2, 3) = 0.0f;
    n(3, 0) = n(3, 1) = n(3, 2) = 0.0f;
    n(3, 3) = 1.0f;
    return n;
}

}  // namespace

// Both branches set blending and the depth mask, because GL keeps this state from one draw to the
// next.
void GlRenderer::applyBlend(const Material& material) {
    if (isTransparent(material)) {
        glEnable(GL_BLEND);
        // Alpha has its own factors so that a translucent draw does not thin the target's alpha:
        // 0.5 over 1 gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // A transparent surface leaves no depth behind, so it does not hide another one drawn
        // after it.
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// Replaces the lights that useMaterial sends with later draws. The world is kept as a plain
// pointer, so it must outlive those draws or be replaced. Null empties the list and makes
// useMaterial fall back to no fog and white ambient light.
void GlRenderer::setSceneLighting(const World* world) {
    lightingWorld_ = world;
    lights_.clear();
    if (!world)
        return;
    std::vector<const Light*> lights;
    collectLights(world->sceneRoot(), lights);
    for (const Light* light : lights) {
        // Lights past the limit are dropped in tree order, whatever their distance or brightness.
        if (lights_.size() == static_cast<std::size_t>(glsl::kMaxLights))
            break;
        const Transform& t = light->transform();
        LightData data;
        const Vector3 forward = t.forward();
        // The fourth component tells the two cases apart: 0 marks a direction, 1 a point in the
        // world.
        if (light->type == LightType::Directional) {
            data.position = {forward.x, forward.y, forward.z, 0.0f};
        } else {
            const Vector3 p = t.position();
            data.position = {p.x, p.y, p.z, 1.0f};
        }
        // spotAngle spans the full cone in degrees, so half of it is used: 60 gives cos 30°, about
        // 0.866. Other lights get -2, which is below any cosine and cannot be mistaken for a cone.
        const float cone = light->type == LightType::Spot
                               ? std::cos(light->spotAngle * 0.5f * Mathf::Deg2Rad)
                               : -2.0f;
        data.spot = {forward.x, forward.y, forward.z, cone};
        data.color = {light->color.r * light->intensity, light->color.g * light->intensity,
                      light->color.b * light->intensity};
        data.range = light->range;
        lights_.push_back(data);
    }
}

// The program must already be current, since glUniform calls write to the current one. A uniform
// the program does not use has location -1, which GL ignores, so no location is checked here.
void GlRenderer::useMaterial(const GlProgram& program, const Material& material,
                             const Matrix4x4& model, const std::shared_ptr<Texture>& mainTexture) {
    glUniformMatrix4fv(program.location("u_Model"), 1, GL_FALSE, model.m.data());
    glUniformMatrix4fv(program.location("u_View"), 1, GL_FALSE, view_.m.data());
    glUniformMatrix4fv(program.location("u_Proj"), 1, GL_FALSE, projection_.m.data());
    glUniformMatrix4fv(program.location("u_NormalMatrix"), 1, GL_FALSE,
                       normalMatrix(model).m.data());
    // The view matrix takes world space to camera space, so the translation of its inverse is the
    // eye.
    const Vector3 eye = view_.inverse().getPosition();
    glUniform3f(program.location("u_CameraPos"), eye.x, eye.y, eye.z);

    if (lightingWorld_) {
        const RenderSettings& settings = lightingWorld_->renderSettings();
        const int fogMode = !settings.fog                              ? 0
                            : settings.fogMode == FogMode::Linear      ? 1
                            : settings.fogMode == FogMode::Exponential ? 2
                                                                       : 3;
        glUniform1i(program.location("u_FogMode"), fogMode);
        // Unlike u_FogMode, this ignores the fog switch: linear fog that is turned off sends mode
        // 0 but kind 1.
        glUniform1i(program.location("u_FogKind"), settings.fogMode == FogMode::Linear        ? 1
                                                   : settings.fogMode == FogMode::Exponential ? 2
                                                                                              : 3);
        glUniform4f(program.location("u_FogColor"), settings.fogColor.r, settings.fogColor.g,
                    settings.fogColor.b, settings.fogColor.a);
        glUniform3f(program.location("u_FogParams"), settings.fogDensity, settings.fogStartDistance,
                    settings.fogEndDistance);
        glUniform3f(program.location("u_Ambient"), settings.ambientLight.r, settings.ambientLight.g,
                    settings.ambientLight.b);
    } else {
        glUniform1i(program.location("u_FogMode"), 0);
        glUniform1i(program.location("u_FogKind"), 0);
        glUniform3f(program.location("u_Ambient"), 1.0f, 1.0f, 1.0f);
    }
    const auto count = static_cast<GLint>(lights_.size());
    glUniform1i(program.location("u_LightCount"), count);
    if (count > 0) {
        // Each uniform array needs its floats tightly packed, so the lights are split by field:
        // two lights give 8 position floats and 6 colour floats.
        std::vector<float> positions, colors, spots, ranges;
        for (const LightData& l : lights_) {
            positions.insert(positions.end(),
                             {l.position.x, l.position.y, l.position.z, l.position.w});
            colors.insert(colors.end(), {l.color.x, l.color.y, l.color.z});
            spots.insert(spots.end(), {l.spot.x, l.spot.y, l.spot.z, l.spot.w});
            ranges.push_back(l.range);
        }
        glUniform4fv(program.location("u_LightPosition"), count, positions.data());
        glUniform3fv(program.location("u_LightColor"), count, colors.data());
        glUniform4fv(program.location("u_LightSpot"), count, spots.data());
        glUniform1fv(program.location("u_LightRange"), count, ranges.data());
    }

    // Counts samplers, not parameters, so texture units are handed out without gaps.
    int unit = 0;
    for (const GlProgram::Parameter& p : program.materialParameters()) {
        switch (p.type) {
            case GL_SAMPLER_2D: {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                // blitSource_ is a raw GL texture and wins over both mainTexture and the
                // material's own _MainTex. The depth texture falls back to white when the effects
                // have none.
                if (p.name == "_MainTex" && blitSource_)
                    glBindTexture(GL_TEXTURE_2D, blitSource_);
                else if (p.name == "_CameraDepthTexture")
                    glBindTexture(GL_TEXTURE_2D,
                                  effects_.depth ? effects_.depth : textures_.white());
                else
                    textures_.bind(p.name == "_MainTex" && mainTexture
                                       ? mainTexture
                                       : material.getTexture(p.name));
                glUniform1i(p.location, unit);
                ++unit;
                break;
            }
            case GL_FLOAT_VEC4: {
                // "_MainTex_ST" is cut to "_MainTex", whose scale goes into xy and offset into zw.
                // The size test leaves out a bare "_ST", which names no texture.
                if (p.name.size() > 3 && p.name.ends_with("_ST")) {
                    const std::string textureName = p.name.substr(0, p.name.size() - 3);
                    const Vector2 s = material.getTextureScale(textureName);
                    const Vector2 o = material.getTextureOffset(textureName);
                    glUniform4f(p.location, s.x, s.y, o.x, o.y);
                } else if (p.size > 1) {
                    const auto& values = material.getVectorArray(p.name);
                    // Taking the smaller size avoids reading past the material's values: an array
                    // of 8 with 5 values sends 5. With no values nothing is sent, as front() needs
                    // an element.
                    const auto n = std::min<GLsizei>(p.size, static_cast<GLsizei>(values.size()));
                    if (n > 0)
                        glUniform4fv(p.location, n, &values.front().x);
                } else {
                    const Vector4 v = material.getVector(p.name);
                    glUniform4f(p.location, v.x, v.y, v.z, v.w);
                }
                break;
            }
            case GL_FLOAT_VEC3: {
                const Vector4 v = material.getVector(p.name);
                glUniform3f(p.location, v.x, v.y, v.z);
                break;
            }
            case GL_FLOAT_VEC2: {
                const Vector4 v = material.getVector(p.name);
                glUniform2f(p.location, v.x, v.y);
                break;
            }
            case GL_FLOAT:
                glUniform1f(p.location, material.getFloat(p.name));
                break;
            case GL_INT:
            case GL_BOOL:
                glUniform1i(p.location, material.getInt(p.name));
                break;
            case GL_FLOAT_MAT4:
                glUniformMatrix4fv(p.location, 1, GL_FALSE, material.getMatrix(p.name).m.data());
                break;
            default:
                break;
        }
    }
    // Leaves unit 0 active, so later code that binds a texture without choosing a unit does not
    // disturb a higher one.
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace korvel
