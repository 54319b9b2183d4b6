/*
 * Draws a world's cameras and then the overlay passes into a framebuffer. For a camera without
 * image effects, render reaches drawCamera, which sets the pixel area, and drawCameraContent,
 * which clears, paints the background, then collects, sorts and draws the items. The matrices,
 * lights and blit source are shared state that useMaterial reads at each draw, so they must be set
 * beforehand. Geometry that is not cached goes through the single dynamic_ vertex array, refilled
 * for each such draw.
 */
#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/scene/node.h"
#include "platform/gl/camera_background.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_draw_item.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_shader_sources.h"
#include "platform/gl/gl_text.h"

namespace korvel {

namespace {

// An inactive node ends the walk, so its children are skipped even if they are active themselves.
// The result holds plain pointers and must not outlive the frame.
void collectRenderers(const Node& node, std::vector<Renderer*>& out) {
    if (!node.activeSelf())
        return;
    for (const auto& component : node.components()) {
        if (auto* r = dynamic_cast<Renderer*>(component.get()); r && r->alive() && r->enabled())
            out.push_back(r);
    }
    for (const auto& child : node.children())
        collectRenderers(*child, out);
}

// Corners run (x, y), (x, yMax), (xMax, yMax), (xMax, y), the order quadIndices relies on for its
// two triangles. The uv rectangle may have negative sizes, which mirrors the picture without
// moving the corners.
std::vector<GlVertex> quadVertices(Rect r, Rect uv, Color color) {
    std::vector<GlVertex> v(4);
    v[0].position = {r.x, r.y, 0};
    v[1].position = {r.x, r.yMax(), 0};
    v[2].position = {r.xMax(), r.yMax(), 0};
    v[3].position = {r.xMax(), r.y, 0};
    v[0].uv = {uv.x, uv.y};
    v[1].uv = {uv.x, uv.yMax()};
    v[2].uv = {uv.xMax(), uv.yMax()};
    v[3].uv = {uv.xMax(), uv.y};
    for (auto& vertex : v) {
        vertex.normal = {0, 0, -1};
        vertex.color = color;
    }
    return v;
}

const std::vector<std::uint32_t>& quadIndices() {
    static const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    return indices;
}

}  // namespace

// Needs a current GL context, since the shared vertex array is created at once.
GlRenderer::GlRenderer() {
    createGeometry(dynamic_);
    backgroundMaterial_ = std::make_shared<Material>("Unlit/Texture");
    overlayMaterial_ = std::make_shared<Material>("Unlit/Transparent");
}

GlRenderer::~GlRenderer() {
    destroyGeometry(dynamic_);
}

void GlRenderer::render(World& world, unsigned framebuffer, int width, int height) {
    frame_ = {};
    // Stale textures and meshes are freed before any draw item exists, because items hold plain
    // pointers into the mesh cache until they are drawn.
    textures_.collect();
    meshes_.collect();

    std::vector<Renderer*> renderers;
    collectRenderers(world.sceneRoot(), renderers);
    setSceneLighting(&world);

    // Both sides of a triangle are drawn, so flat quads stay visible from behind and under
    // mirrored transforms.
    glDisable(GL_CULL_FACE);
    std::vector<Camera*> cameras = Camera::allCameras(world);
    // Pictures other cameras show are drawn before them.
    std::stable_partition(cameras.begin(), cameras.end(), [](const Camera* c) {
        return c->targetTexture && c->targetTexture->alive();
    });
    // The shorter path needs both calls to succeed; otherwise the cameras are drawn in full below.
    // The overlays go on top of composed_, which is then copied to the caller's framebuffer.
    if (keepUnchanged_ && canKeepPart(cameras) &&
        drawFromKeptPart(world, cameras, width, height, renderers)) {
        frame_.cameras = cameras.size();
        // The screen passes draw over the composed frame, which then goes to the screen.
        glBindFramebuffer(GL_FRAMEBUFFER, composed_.framebuffer);
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        // Screen passes are drawn without the scene's lights or fog and with white ambient light.
        setSceneLighting(nullptr);
        for (const auto& pass : overlays_)
            pass->drawOnScreen(*this, world, width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, composed_.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        checkErrors();
        return;
    }
    for (Camera* camera : cameras) {
        if (camera->targetTexture && camera->targetTexture->alive()) {
            const unsigned target = textures_.framebuffer(camera->targetTexture);
            drawCamera(world, *camera, target, camera->targetTexture->width(),
                       camera->targetTexture->height(), renderers);
            // Read back as soon as its camera is done, before the cameras that follow.
            textures_.readBack(camera->targetTexture);
        } else {
            drawCamera(world, *camera, framebuffer, width, height, renderers);
        }
        ++frame_.cameras;
    }

    // The cameras left their own target and viewport behind, so the whole screen is selected again
    // for the overlays.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    setSceneLighting(nullptr);
    for (const auto& pass : overlays_)
        pass->drawOnScreen(*this, world, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    checkErrors();
}

// The value covers the scene at this size and what the overlays add. A pass whose picture can
// change has to contribute to it, or the change does not show in the value.
std::uint64_t GlRenderer::signature(World& world, int width, int height) const {
    GlFrameSignature signature;
    signature.addScene(world, width, height);
    for (const auto& pass : overlays_)
        pass->addToSignature(signature, world);
    return signature.value();
}

void GlRenderer::drawCamera(World& world, Camera& camera, unsigned framebuffer, int width,
                            int height, const std::vector<Renderer*>& renderers) {
    const Rect pixels = camera.pixelRect();
    const int x = static_cast<int>(std::lround(pixels.x));
    const int y = static_cast<int>(std::lround(pixels.y));
    // The area is cut at the target's right and top edges: 800 pixels from x = 1500 on a 1920 wide
    // target leave 420. If nothing is left, the camera is skipped without a clear.
    const int w = std::min(static_cast<int>(std::lround(pixels.width)), width - x);
    const int h = std::min(static_cast<int>(std::lround(pixels.height)), height - y);
    if (w <= 0 || h <= 0)
        return;
    if (hasImageEffects(camera)) {
        drawCameraWithEffects(world, camera, framebuffer, x, y, w, h, renderers);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(x, y, w, h);
    // A viewport does not limit glClear, so the scissor rectangle has to match it. Otherwise a
    // camera covering part of the target would wipe the rest.
    glScissor(x, y, w, h);
    drawCameraContent(world, camera, renderers, camera.clearFlags);
}

// The caller has already bound the framebuffer and set the viewport and scissor rectangle. The
// clear mode is a parameter, so it need not be the camera's own.
void GlRenderer::drawCameraContent(World& world, Camera& camera,
                                   const std::vector<Renderer*>& renderers,
                                   CameraClearFlags clear) {
    beginCameraContent(camera, clear);
    std::vector<DrawItem> items;
    collectItems(camera, renderers, items);
    for (const DrawItem& item : items)
        drawItem(item);
    endCameraContent(world, camera);
}

void GlRenderer::beginCameraContent(Camera& camera, CameraClearFlags clear) {
    glEnable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask, and a transparent draw may have left it off, in which case the
    // depth would not be cleared.
    glDepthMask(GL_TRUE);
    switch (clear) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: {
            const Color c = camera.backgroundColor;
            glClearColor(c.r, c.g, c.b, c.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    // Must follow the clear, which would erase it, and come before the camera's matrices and depth
    // test are set, because it replaces the first and turns off the second.
    drawBackground(camera);

    setViewProjection(camera.worldToCameraMatrix(), camera.projectionMatrix());
    glEnable(GL_DEPTH_TEST);
    // Accepts equal depth, so a surface drawn later at the same depth covers the earlier one.
    glDepthFunc(GL_LEQUAL);
}

void GlRenderer::endCameraContent(World& world, Camera& camera) {
    // The passes run while the camera's scissor area is still active, and before the state is put
    // back for whoever draws next.
    for (const auto& pass : overlays_)
        pass->drawInCamera(*this, world, camera);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

void GlRenderer::drawBackground(Camera& camera) {
    auto* background = camera.getComponent<CameraBackground>();
    // The height test also protects the division below.
    if (!background || !background->enabled() || !background->texture ||
        !background->texture->alive() || background->texture->height() <= 0)
        return;
    const auto& picture = background->texture;
    const float pictureAspect =
        static_cast<float>(picture->width()) / static_cast<float>(picture->height());
    const Rect uv = CameraBackground::visibleRect(pictureAspect, camera.aspect());
    // With identity matrices the quad's corners are already clip coordinates, so it fills the
    // viewport wherever the camera stands.
    setViewProjection(Matrix4x4::identity(), Matrix4x4::identity());
    // With the depth test off GL writes no depth either, so the picture cannot hide anything in
    // the scene.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const GlProgram& program = programs_.program(glsl::kBackgroundShader);
    glUseProgram(program.id());
    useMaterial(program, *backgroundMaterial_, Matrix4x4::identity(), picture);
    drawClipQuad(uv);
}

// Spans -1 to 1 on both axes. The program and its uniforms must be set before the call, as only
// geometry is handled here.
void GlRenderer::drawClipQuad(Rect uv) {
    fillGeometry(dynamic_, quadVertices(Rect(-1, -1, 2, 2), uv, Color::white()), quadIndices());
    drawRange(dynamic_, {0, 6});
    ++frame_.drawCalls;
}

void GlRenderer::collectItems(Camera& camera, const std::vector<Renderer*>& renderers,
                              std::vector<DrawItem>& items) {
    const Vector3 eye = camera.transform().position();
    // Completes and appends an item, dropping it if the material is missing or dead. The order is
    // the list size before the append, which records the sequence of submission.
    auto add = [&](Renderer& renderer, const std::shared_ptr<Material>& material, DrawItem item) {
        if (!material || !material->alive())
            return;
        item.material = material;
        item.queue = material->renderQueue();
        item.sortingOrder = renderer.sortingOrder;
        item.distance = (renderer.bounds().center - eye).magnitude();
        item.order = items.size();
        items.push_back(std::move(item));
    };
    for (Renderer* renderer : renderers) {
        const Node& node = renderer->node();
        // The mask holds one bit per layer: layer 5 is seen if bit 5 is set. Keeping the low five
        // bits holds the shift below 32.
        if (!node.activeInHierarchy() || !((camera.cullingMask >> (node.layer & 31)) & 1u))
            continue;
        const auto& materials = renderer->sharedMaterials();
        if (auto* meshRenderer = dynamic_cast<MeshRenderer*>(renderer)) {
            auto* filter = node.getComponent<MeshFilter>();
            const GlGeometry* geometry = filter ? meshes_.geometry(filter->sharedMesh) : nullptr;
            if (!geometry)
                continue;
            // Sub-meshes and materials are paired by index, and those without a partner are not
            // drawn: three sub-meshes with two materials give two items.
            const std::size_t count = std::min(materials.size(), geometry->subMeshes.size());
            for (std::size_t i = 0; i < count; ++i) {
                DrawItem item;
                item.geometry = geometry;
                item.mesh = filter->sharedMesh.get();
                item.range = geometry->subMeshes[i];
                item.model = node.transform().localToWorldMatrix();
                add(*meshRenderer, materials[i], std::move(item));
            }
        } else if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(renderer)) {
            if (!skinned->sharedMesh || !skinned->sharedMesh->alive())
                continue;
            // The pose is baked again for each camera that sees the renderer, and does not pass
            // through the mesh cache.
            Mesh baked;
            skinned->bakeMesh(baked);
            std::vector<GlVertex> vertices;
            std::vector<std::uint32_t> indices;
            std::vector<GlGeometry::Range> ranges;
            meshVertices(baked, vertices, indices, ranges);
            const std::size_t count = std::min(materials.size(), ranges.size());
            for (std::size_t i = 0; i < count; ++i) {
                DrawItem item;
                // Each item gets the full vertex list, because its indices still count from the
                // start of the whole mesh. Only the indices are cut to the sub-mesh.
                item.vertices = vertices;
                item.indices.assign(indices.begin() + static_cast<std::ptrdiff_t>(ranges[i].first),
                                    indices.begin() + static_cast<std::ptrdiff_t>(ranges[i].first +
                                                                                  ranges[i].count));
                item.model = node.transform().localToWorldMatrix();
                add(*skinned, materials[i], std::move(item));
            }
        } else if (auto* sprite = dynamic_cast<SpriteRenderer*>(renderer)) {
            if (!sprite->sprite || !sprite->sprite->alive() || materials.empty())
                continue;
            Rect local = sprite->sprite->localRect();
            Rect uv = sprite->sprite->uvRect();
            // A flip swaps the uv edges and leaves the corners alone: x 0.25 with width 0.5
            // becomes x 0.75 with width -0.5, running from right to left.
            if (sprite->flipX)
                uv = Rect(uv.xMax(), uv.y, -uv.width, uv.height);
            if (sprite->flipY)
                uv = Rect(uv.x, uv.yMax(), uv.width, -uv.height);
            DrawItem item;
            item.vertices = quadVertices(local, uv, sprite->color);
            item.indices = quadIndices();
            item.mainTexture = sprite->sprite->texture();
            item.model = node.transform().localToWorldMatrix();
            add(*sprite, materials.front(), std::move(item));
        } else if (auto* text = dynamic_cast<TextMesh*>(renderer)) {
            if (!font_ || materials.empty() || text->text.empty())
                continue;
            DrawItem item;
            appendTextMesh(*font_, *text, item.vertices, item.indices);
            // Text that is not empty may still produce no triangles, in which case there is
            // nothing to draw.
            if (item.indices.empty())
                continue;
            item.mainTexture = font_->atlas();
            item.model = node.transform().localToWorldMatrix();
            add(*text, materials.front(), std::move(item));
        }
    }
    // Queue comes first, then sortingOrder, then distance for queues from 2500 up, then submission
    // order. Two items in queue 3000 at distances 4 and 10 are drawn 10 first, but a lower
    // sortingOrder would still put the nearer one ahead.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue)
            return a.queue < b.queue;
        if (a.sortingOrder != b.sortingOrder)
            return a.sortingOrder < b.sortingOrder;
        // Transparent geometry blends over what lies behind it.
        if (a.queue >= 2500 && a.distance != b.distance)
            return a.distance > b.distance;
        return a.order < b.order;
    });
}

void GlRenderer::drawItem(const DrawItem& item) {
    const GlProgram& program = programs_.program(*item.material->shader());
    // Comes before useMaterial, whose uniform calls write to the current program.
    glUseProgram(program.id());
    applyBlend(*item.material);
    useMaterial(program, *item.material, item.model, item.mainTexture);
    // Cached meshes are drawn straight from their own buffers. Baked, sprite and text items carry
    // their vertices with them and are uploaded now.
    if (item.geometry) {
        drawRange(*item.geometry, item.range);
    } else {
        fillGeometry(dynamic_, item.vertices, item.indices);
        drawRange(dynamic_, {0, item.indices.size()});
    }
    ++frame_.drawCalls;
}

// The same steps as an uploaded item in drawItem, but drawn at once without sorting. It uses the
// matrices and lights that are set at the time of the call.
void GlRenderer::drawTriangles(const std::vector<GlVertex>& vertices,
                               const std::vector<std::uint32_t>& indices, const Material& material,
                               const Matrix4x4& model,
                               const std::shared_ptr<Texture>& mainTexture) {
    const GlProgram& program = programs_.program(*material.shader());
    glUseProgram(program.id());
    applyBlend(material);
    useMaterial(program, material, model, mainTexture);
    fillGeometry(dynamic_, vertices, indices);
    drawRange(dynamic_, {0, indices.size()});
    ++frame_.drawCalls;
}

// Only stores the matrices. They reach a program at the next useMaterial, so draws already issued
// are unaffected.
void GlRenderer::setViewProjection(const Matrix4x4& view, const Matrix4x4& projection) {
    view_ = view;
    projection_ = projection;
}

void GlRenderer::checkErrors() {
    // GL can hold several error flags and returns one per call, so they are read until none is
    // left. The count adds up over frames, as render does not reset it.
    while (glGetError() != GL_NO_ERROR)
        ++glErrors_;
}

}  // namespace korvel
