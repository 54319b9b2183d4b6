// Image effects of the GlRenderer: off-screen camera pictures and material blits.
#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <span>

#include "engine/render/camera.h"
#include "engine/render/image_effect.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/scene/node.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_shader_sources.h"

namespace korvel {

// Besides choosing the off-screen path, this decides whether canKeepPart() allows part of the
// frame to be kept: one active effect on one camera is enough to refuse.
bool GlRenderer::hasImageEffects(const Camera& camera) {
    for (const ImageEffect* effect : camera.node().getComponents<ImageEffect>())
        if (effect->isActiveAndEnabled())
            return true;
    return false;
}

void GlRenderer::drawCameraWithEffects(World& world, Camera& camera, unsigned framebuffer, int x,
                                       int y, int w, int h,
                                       const std::vector<Renderer*>& renderers) {
    // The camera's picture and depth are drawn off screen, handed to its image effects as engine
    // render textures, and their result is drawn into the camera's viewport.
    effects_.resize(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, effects_.framebuffer);
    glViewport(0, 0, w, h);
    glScissor(0, 0, w, h);
    // A camera that clears its colour fills its whole viewport, so its result can replace what is
    // there. Other cameras draw over transparent black, and their result is laid over the existing
    // picture with the overlay material.
    const bool opaque = camera.clearFlags == CameraClearFlags::Skybox ||
                        camera.clearFlags == CameraClearFlags::SolidColor;
    if (!opaque) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    drawCameraContent(world, camera, renderers,
                      opaque ? camera.clearFlags : CameraClearFlags::Depth);

    // The three textures are kept between frames and replaced together, so their sizes always
    // agree.
    if (!effectSource_ || effectSource_->width() != w || effectSource_->height() != h) {
        effectSource_ = std::make_shared<RenderTexture>(w, h);
        effectDepth_ = std::make_shared<RenderTexture>(w, h, 24);
        effectOutput_ = std::make_shared<RenderTexture>(w, h);
    }
    effectSource_->create();
    effectDepth_->create();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, effects_.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, effectSource_->rawData().data());
    effectSource_->markChanged();
    // Window depth to the distance along the view axis over the far plane, 0 at the camera.
    std::span<float> depth = effectDepth_->depthData();
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    const float n = camera.nearClipPlane;
    const float f = camera.farClipPlane;
    // With n = 1 and f = 100 in perspective, d = 0 gives 200 / (101 + 99) = 1, the near plane, and
    // d = 1 gives 200 / (101 - 99) = 100, the far plane; the stored values are 0.01 and 1.
    // Orthographic depth is already linear and needs only scaling.
    for (float& d : depth) {
        const float z = camera.orthographic ? n + d * (f - n)
                                            : 2.0f * n * f / (f + n - (2.0f * d - 1.0f) * (f - n));
        d = std::clamp(z / f, 0.0f, 1.0f);
    }
    effectDepth_->markChanged();
    // This must follow the loop: the array now holds the converted distances, no longer the window
    // depth that was read.
    effects_.uploadDepth(w, h, depth.data());

    // The effects receive this renderer and can call blit() on it, so GL state set before this
    // point cannot be counted on afterwards.
    camera.applyImageEffects(*effectSource_, *effectOutput_, effectDepth_.get(), this);

    // blit() puts back the framebuffer it found, which is the off-screen one here, so the camera's
    // real target and viewport are bound explicitly.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(x, y, w, h);
    // The quad is given in clip space, so the matrices must leave it unchanged.
    setViewProjection(Matrix4x4::identity(), Matrix4x4::identity());
    glDisable(GL_DEPTH_TEST);
    const std::shared_ptr<Texture> output = effectOutput_;
    const Material& material = opaque ? *backgroundMaterial_ : *overlayMaterial_;
    const GlProgram& program =
        opaque ? programs_.program(glsl::kBackgroundShader) : programs_.program(*material.shader());
    glUseProgram(program.id());
    applyBlend(material);
    useMaterial(program, material, Matrix4x4::identity(), output);
    drawClipQuad(Rect(0, 0, 1, 1));
    // Depth writes are turned on again because glClear obeys the depth mask: with it off, the next
    // depth clear would do nothing.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

// Draws the source through the material off screen and reads the pixels back into the
// destination's memory. Framebuffer, viewport and matrices are saved and restored, so it can run
// in the middle of a camera's drawing. The scissor test, depth test and blending are left off, and
// a caller that needs them must enable them again.
void GlRenderer::blit(const Texture& source, RenderTexture& destination, const Material& material) {
    if (!destination.alive() || destination.width() <= 0 || destination.height() <= 0)
        return;
    GLint previousFramebuffer = 0;
    GLint viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = destination.width();
    const int h = destination.height();
    blit_.resize(w, h);
    blit_.uploadSource(source);
    glBindFramebuffer(GL_FRAMEBUFFER, blit_.framebuffer);
    glViewport(0, 0, w, h);
    // glClear obeys the scissor rectangle, so a rectangle left by a camera would keep part of the
    // target from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const Matrix4x4 view = view_;
    const Matrix4x4 projection = projection_;
    setViewProjection(Matrix4x4::identity(), Matrix4x4::identity());
    const GlProgram& program = programs_.program(*material.shader());
    glUseProgram(program.id());
    // The source is set only around useMaterial() and reset to 0 at once, so later draws do not
    // pick up this blit's picture.
    blitSource_ = blit_.source;
    useMaterial(program, material, Matrix4x4::identity(), nullptr);
    blitSource_ = 0;
    drawClipQuad(Rect(0, 0, 1, 1));
    destination.create();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, destination.rawData().data());
    destination.markChanged();
    setViewProjection(view, projection);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace korvel
