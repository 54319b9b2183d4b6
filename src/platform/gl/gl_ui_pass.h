#pragma once

#include <memory>
#include <vector>

#include "platform/gl/gl_mesh_cache.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {

class Camera;
class Canvas;
class FreeTypeFont;
class Graphic;
class Image;
class Label;
class Material;
class Node;
class RawImage;

// Draws the UI: overlay canvases onto the screen after every camera, by sorting order, and
// world-space canvases inside every camera whose culling mask holds their layer. Within a canvas
// graphics draw in tree order (later siblings on top); masks clip what lies below them to their
// rectangle through the stencil buffer. Labels get the FreeType font's metrics when they were given
// none, so that their layout matches the glyphs drawn.
class GlUiPass : public GlOverlayPass {
  public:
    explicit GlUiPass(std::shared_ptr<FreeTypeFont> font);
    ~GlUiPass() override;

    void drawInCamera(GlRenderer& renderer, World& world, Camera& camera) override;
    void drawOnScreen(GlRenderer& renderer, World& world, int width, int height) override;
    // The UI is the scene's canvases, which the scene's signature already holds.
    void addToSignature(GlFrameSignature&, World&) override {}

  private:
    void drawCanvas(GlRenderer& renderer, Canvas& canvas, Camera* camera);
    void drawNode(GlRenderer& renderer, Node& node, Camera* camera, int& stencilLevel);
    void drawGraphic(GlRenderer& renderer, Graphic& graphic, Camera* camera);
    void drawImage(GlRenderer& renderer, Image& image);
    void drawRawImage(GlRenderer& renderer, RawImage& image);
    void drawLabel(GlRenderer& renderer, Label& label, Camera* camera);
    void drawMaskShape(GlRenderer& renderer, Node& node);

    std::shared_ptr<FreeTypeFont> font_;
    std::shared_ptr<Material> uiMaterial_;
    std::shared_ptr<Material> textMaterial_;
    std::vector<GlVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace korvel
