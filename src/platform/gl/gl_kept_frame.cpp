// The part of a frame kept between frames: the frame is a list of steps (per camera its clear
// and background, each draw item, then its overlay passes), each with a signature. The steps
// before the first one that changed since the last frame are drawn once into `kept_`; while
// their signatures stay the same, a frame starts from a copy of it (colour, depth and stencil)
// and draws only the steps after them.

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "platform/gl/camera_background.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_draw_item.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {
namespace {

// A screen camera's place on a `width` × `height` screen, as drawCamera clips it.
struct CameraSteps {
    Camera* camera = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    std::size_t index = 0;  // in the cameras drawn
    std::size_t count = 0;  // its draw items
    std::size_t first = 0;  // the index of its clear step; its items follow, then its passes
};

std::uint64_t prefixSignature(const std::vector<std::uint64_t>& steps, std::size_t count, int width,
                              int height) {
    GlFrameSignature signature;
    signature.add(width);
    signature.add(height);
    signature.add(count);
    for (std::size_t i = 0; i < count; ++i)
        signature.add(steps[i]);
    return signature.value();
}

void copyFrame(unsigned from, unsigned to, int width, int height, unsigned buffers) {
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, buffers, GL_NEAREST);
}

}  // namespace

bool GlRenderer::canKeepPart(const std::vector<Camera*>& cameras) {
    // Pictures drawn for other cameras and image effects draw through their own targets.
    return std::none_of(cameras.begin(), cameras.end(), [](const Camera* c) {
        return (c->targetTexture && c->targetTexture->alive()) || hasImageEffects(*c);
    });
}

std::uint64_t GlRenderer::cameraStepSignature(World& world, Camera& camera, int x, int y, int w,
                                              int h) const {
    GlFrameSignature s;
    s.add(&camera);
    s.add(x);
    s.add(y);
    s.add(w);
    s.add(h);
    s.add(camera.clearFlags);
    s.add(camera.backgroundColor);
    s.add(camera.aspect());
    s.add(camera.worldToCameraMatrix());
    s.add(camera.projectionMatrix());
    if (auto* background = camera.getComponent<CameraBackground>();
        background && background->enabled())
        s.addTexture(background->texture.get());
    const RenderSettings& settings = world.renderSettings();
    s.add(settings.fog);
    s.add(settings.fogMode);
    s.add(settings.fogColor);
    s.add(settings.fogDensity);
    s.add(settings.fogStartDistance);
    s.add(settings.fogEndDistance);
    s.add(settings.ambientLight);
    for (const LightData& light : lights_) {
        s.add(light.position);
        s.add(light.color);
        s.add(light.spot);
        s.add(light.range);
    }
    return s.value();
}

std::uint64_t GlRenderer::itemSignature(const DrawItem& item) {
    GlFrameSignature s;
    s.add(item.geometry);
    s.addMesh(item.mesh);
    s.add(item.range);
    s.add(item.vertices.size());
    s.add(item.vertices.data(), item.vertices.size() * sizeof(GlVertex));
    s.add(item.indices.size());
    s.add(item.indices.data(), item.indices.size() * sizeof(std::uint32_t));
    s.addMaterial(item.material.get());
    s.addTexture(item.mainTexture.get());
    s.add(item.model);
    return s.value();
}

bool GlRenderer::drawFromKeptPart(World& world, const std::vector<Camera*>& cameras, int width,
                                  int height, const std::vector<Renderer*>& renderers) {
    // What the overlay passes draw in a camera is known only with the whole frame's signature.
    const std::uint64_t frame = signature(world, width, height);
    std::vector<std::vector<DrawItem>> items(cameras.size());
    std::vector<CameraSteps> plan;
    std::vector<std::uint64_t> steps;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        Camera& camera = *cameras[i];
        const Rect pixels = camera.pixelRect();
        CameraSteps c;
        c.camera = &camera;
        c.x = static_cast<int>(std::lround(pixels.x));
        c.y = static_cast<int>(std::lround(pixels.y));
        c.w = std::min(static_cast<int>(std::lround(pixels.width)), width - c.x);
        c.h = std::min(static_cast<int>(std::lround(pixels.height)), height - c.y);
        if (c.w <= 0 || c.h <= 0)
            continue;
        collectItems(camera, renderers, items[i]);
        c.index = i;
        c.count = items[i].size();
        c.first = steps.size();
        steps.push_back(cameraStepSignature(world, camera, c.x, c.y, c.w, c.h));
        for (const DrawItem& item : items[i])
            steps.push_back(itemSignature(item));
        steps.push_back(frame);
        plan.push_back(c);
    }

    // Steps that stayed the same since the last frame are likely to stay so in the next.
    std::size_t same = 0;
    while (same < steps.size() && same < lastSteps_.size() && steps[same] == lastSteps_[same])
        ++same;
    const bool sized = kept_.width == width && kept_.height == height;
    bool reuse = sized && keptSteps_ > 0 && keptSteps_ <= steps.size() &&
                 prefixSignature(steps, keptSteps_, width, height) == keptSignature_;
    // A kept part that more steps have joined is drawn again with them.
    if (!reuse || (same > keptSteps_ && same < steps.size())) {
        reuse = false;
        keptSteps_ = sized && same < steps.size() ? same : 0;
    }
    lastSteps_ = steps;
    kept_.resize(width, height);
    if (keptSteps_ == 0)
        return false;

    const auto drawSteps = [&](unsigned target, std::size_t from, std::size_t to) {
        for (const CameraSteps& c : plan) {
            const std::size_t passes = c.first + c.count + 1;
            if (passes < from || c.first >= to)
                continue;
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            glViewport(c.x, c.y, c.w, c.h);
            glScissor(c.x, c.y, c.w, c.h);
            if (c.first >= from) {
                beginCameraContent(*c.camera, c.camera->clearFlags);
            } else {
                // Its clear and first items are in the copy: the drawing goes on from there.
                glEnable(GL_SCISSOR_TEST);
                setViewProjection(c.camera->worldToCameraMatrix(), c.camera->projectionMatrix());
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
            }
            for (std::size_t i = 0; i < c.count; ++i) {
                const std::size_t step = c.first + 1 + i;
                if (step >= from && step < to)
                    drawItem(items[c.index][i]);
            }
            if (passes < to) {
                endCameraContent(world, *c.camera);
            } else {
                glDepthMask(GL_TRUE);
                glDisable(GL_BLEND);
                glDisable(GL_DEPTH_TEST);
                glDisable(GL_SCISSOR_TEST);
            }
        }
    };
    if (!reuse) {
        drawSteps(kept_.framebuffer, 0, keptSteps_);
        keptSignature_ = prefixSignature(steps, keptSteps_, width, height);
    }
    composed_.resize(width, height);
    copyFrame(kept_.framebuffer, composed_.framebuffer, width, height,
              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawSteps(composed_.framebuffer, keptSteps_, steps.size());
    return true;
}

}  // namespace korvel
