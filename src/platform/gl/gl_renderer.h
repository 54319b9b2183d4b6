#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/render/camera.h"
#include "engine/render/material_blitter.h"
#include "platform/gl/gl_frame_signature.h"
#include "platform/gl/gl_mesh_cache.h"
#include "platform/gl/gl_program_library.h"
#include "platform/gl/gl_scratch_target.h"
#include "platform/gl/gl_texture_cache.h"

namespace korvel {

class FreeTypeFont;
class GlRenderer;
class Material;
class Renderer;
class Texture;
class World;

struct GlFrameStats {
    std::size_t drawCalls = 0;
    std::size_t cameras = 0;
};

// Drawing added to the renderer's frame (the UI's canvases, the statistics overlay).
class GlOverlayPass {
  public:
    virtual ~GlOverlayPass() = default;
    // After `camera` drew its scene, with its framebuffer, viewport and matrices in place.
    virtual void drawInCamera(GlRenderer&, World&, Camera&) {}
    // After every camera, onto the screen's framebuffer (viewport set to the whole of it).
    virtual void drawOnScreen(GlRenderer&, World&, int /*width*/, int /*height*/) {}
    // Adds what the pass draws beyond the scene's own state; a pass that does not say is taken
    // to draw something new in every frame.
    virtual void addToSignature(GlFrameSignature& signature, World&) { signature.addUnknown(); }
};

// Draws a world's scene with OpenGL 3.3 core into a framebuffer: cameras drawing into render
// textures first, then the screen's cameras, each by increasing depth; per camera its clear, the
// AR camera picture (CameraBackground), then meshes, skinned meshes and sprites by render queue
// (transparent ones back to front), world-space text, then the overlay passes. A camera with
// image effects draws off screen; its effects run on its picture and depth (their material blits
// run on the GPU) and their result goes into its viewport. Needs a current
// context for its whole life.
class GlRenderer : public MaterialBlitter {
  public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // `framebuffer` 0 is the window's.
    void render(World& world, unsigned framebuffer, int width, int height);
    // The signature of the frame `render` would draw now (GlFrameSignature): the same as the
    // last drawn one when drawing again would show the same picture.
    std::uint64_t signature(World& world, int width, int height) const;

    // When on, the part of a frame that stays the same while what is drawn after it changes
    // (a sweeping line over a still picture) is kept off screen and copied in the next frames
    // instead of being drawn again; the pixels are those of a full drawing. For a window, where
    // frames follow one another; off by default.
    void setKeepUnchangedPart(bool keep) { keepUnchanged_ = keep; }

    void addOverlayPass(std::shared_ptr<GlOverlayPass> pass) {
        overlays_.push_back(std::move(pass));
    }

    // The typeface of world-space text (TextMesh); such text is not drawn without one.
    void setFont(std::shared_ptr<FreeTypeFont> font) { font_ = std::move(font); }

    GlProgramLibrary& programs() { return programs_; }
    GlTextureCache& textures() { return textures_; }
    const GlMeshCache& meshes() const { return meshes_; }
    const GlFrameStats& lastFrame() const { return frame_; }
    // GL errors seen since the renderer was made; stays 0 in a sound frame.
    std::size_t glErrors() const { return glErrors_; }

    // A material blit of an image effect, run on the GPU with this renderer's programs.
    void blit(const Texture& source, RenderTexture& destination, const Material& material) override;

    // --- for passes ---
    // Draws triangles in `model` space with the material's program; `mainTexture` replaces the
    // material's "_MainTex" when set. Blends when the material is transparent; depth testing
    // as the caller left it.
    void drawTriangles(const std::vector<GlVertex>& vertices,
                       const std::vector<std::uint32_t>& indices, const Material& material,
                       const Matrix4x4& model, const std::shared_ptr<Texture>& mainTexture = {});
    // Camera matrices used by the next draws (passes set an orthographic one for the screen).
    void setViewProjection(const Matrix4x4& view, const Matrix4x4& projection);
    // Lights and fog of the world for the next draws; without it draws are unlit by lights
    // (ambient only) and unfogged.
    void setSceneLighting(const World* world);

  private:
    struct DrawItem;
    struct LightData {
        Vector4 position;  // w 0: direction, w 1: position
        Vector3 color;
        Vector4 spot;
        float range;
    };

    void drawCamera(World& world, Camera& camera, unsigned framebuffer, int width, int height,
                    const std::vector<Renderer*>& renderers);
    void drawCameraContent(World& world, Camera& camera, const std::vector<Renderer*>& renderers,
                           CameraClearFlags clear);
    // The parts of drawCameraContent: the clear and background, then (after the draw items) the
    // overlay passes and the state left for the next camera.
    void beginCameraContent(Camera& camera, CameraClearFlags clear);
    void endCameraContent(World& world, Camera& camera);
    // gl_kept_frame.cpp: draws the screen's cameras from the kept part of the frame when it is
    // still the same; false when the frame is to be drawn in full.
    bool drawFromKeptPart(World& world, const std::vector<Camera*>& cameras, int width, int height,
                          const std::vector<Renderer*>& renderers);
    static bool canKeepPart(const std::vector<Camera*>& cameras);
    std::uint64_t cameraStepSignature(World& world, Camera& camera, int x, int y, int w,
                                      int h) const;
    static std::uint64_t itemSignature(const DrawItem& item);
    static bool hasImageEffects(const Camera& camera);
    void drawCameraWithEffects(World& world, Camera& camera, unsigned framebuffer, int x, int y,
                               int w, int h, const std::vector<Renderer*>& renderers);
    void drawBackground(Camera& camera);
    void collectItems(Camera& camera, const std::vector<Renderer*>& renderers,
                      std::vector<DrawItem>& items);
    void drawItem(const DrawItem& item);
    // The quad covering the viewport in clip space, with texture coordinates `uv`.
    void drawClipQuad(Rect uv);
    void useMaterial(const GlProgram& program, const Material& material, const Matrix4x4& model,
                     const std::shared_ptr<Texture>& mainTexture);
    void applyBlend(const Material& material);
    void checkErrors();

    GlProgramLibrary programs_;
    GlTextureCache textures_;
    GlMeshCache meshes_;
    GlGeometry dynamic_;
    std::vector<std::shared_ptr<GlOverlayPass>> overlays_;
    Matrix4x4 view_;
    Matrix4x4 projection_;
    std::vector<LightData> lights_;
    const World* lightingWorld_ = nullptr;
    GlFrameStats frame_;
    std::size_t glErrors_ = 0;
    std::shared_ptr<Material> backgroundMaterial_;
    std::shared_ptr<Material> overlayMaterial_;
    std::shared_ptr<FreeTypeFont> font_;
    GlScratchTarget effects_;
    // The kept part of the frame and the frame drawn over a copy of it (gl_kept_frame.cpp).
    bool keepUnchanged_ = false;
    GlScratchTarget kept_;
    GlScratchTarget composed_;
    std::size_t keptSteps_ = 0;
    std::uint64_t keptSignature_ = 0;
    std::vector<std::uint64_t> lastSteps_;
    GlScratchTarget blit_;
    unsigned blitSource_ = 0;
    std::shared_ptr<RenderTexture> effectSource_;
    std::shared_ptr<RenderTexture> effectDepth_;
    std::shared_ptr<RenderTexture> effectOutput_;
};

}  // namespace korvel
