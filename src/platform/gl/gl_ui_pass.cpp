/*
 * Walks the scene for root canvases and draws their trees through the renderer, either in screen
 * pixels or through a camera. Both entry points pick and prepare canvases, clear the stencil and
 * call drawCanvas, which sets blending and stencil state and starts the recursion in drawNode. A
 * node's mask raises the stencil level, then its graphics and children draw, then the level is
 * lowered again. Graphics are sent to a method by their kind, which fills the shared vertex and
 * index buffers and draws them at once, so their contents last for one draw call.
 */
#include "platform/gl/gl_ui_pass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/scene/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_text.h"

namespace korvel {
namespace {

// Gathers enabled root canvases in tree order. The search ends at a root canvas, even a disabled
// one: canvases below it are drawn as part of its tree, or hidden along with it.
void collectRootCanvases(Node& node, std::vector<Canvas*>& out) {
    if (!node.activeSelf())
        return;
    for (auto* canvas : node.getComponents<Canvas>()) {
        if (canvas->isRootCanvas()) {
            if (canvas->enabled())
                out.push_back(canvas);
            return;
        }
    }
    for (const auto& child : node.children())
        collectRootCanvases(*child, out);
}

// Screen pixels covered by one unit of the node's local space, so that text is rasterised at
// the size it shows.
float pixelsPerUnit(const Node& node, const Camera* camera) {
    const Transform& t = node.transform();
    // The lower bound of 1e-3 keeps the result above zero, because drawLabel divides by it.
    if (!camera)
        return std::max(std::fabs(t.lossyScale().y), 1e-3f);
    // Projects the node's origin and the point one local unit above it and takes their distance on
    // screen: (100, 100) and (100, 102.5) give 2.5 pixels per unit.
    const Vector3 a = camera->worldToScreenPoint(t.position());
    const Vector3 b = camera->worldToScreenPoint(t.TransformPoint({0, 1, 0}));
    // A point at or behind the camera has no usable screen position, so a scale of 1 stands in.
    if (a.z <= 0 || b.z <= 0)
        return 1.0f;
    return std::max(Vector2(b.x - a.x, b.y - a.y).magnitude(), 1e-3f);
}

}  // namespace

GlUiPass::GlUiPass(std::shared_ptr<FreeTypeFont> font)
    : font_(std::move(font)),
      uiMaterial_(std::make_shared<Material>("UI/Default")),
      textMaterial_(std::make_shared<Material>("GUI/Text Shader")) {}

GlUiPass::~GlUiPass() = default;

void GlUiPass::drawOnScreen(GlRenderer& renderer, World& world, int width, int height) {
    std::vector<Canvas*> canvases;
    collectRootCanvases(world.sceneRoot(), canvases);
    std::erase_if(canvases, [](const Canvas* c) {
        return c->renderMode != CanvasRenderMode::ScreenSpaceOverlay;
    });
    if (canvases.empty())
        return;
    // A stable sort keeps canvases of equal order in tree order, so the later one is drawn on top.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    // One unit is one pixel here, with the origin in the lower left corner and y pointing up.
    renderer.setViewProjection(Matrix4x4::identity(),
                               Matrix4x4::Ortho(0, static_cast<float>(width), 0,
                                                static_cast<float>(height), -10000, 10000));
    glDisable(GL_DEPTH_TEST);
    for (Canvas* canvas : canvases) {
        // drawCanvas starts at stencil level 0, so the buffer has to be zero again before each
        // canvas.
        glClear(GL_STENCIL_BUFFER_BIT);
        // Layout comes before drawing, since the draw methods read the rectangles it affects.
        canvas->applyScreenLayout();
        drawCanvas(renderer, *canvas, nullptr);
    }
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
}

void GlUiPass::drawInCamera(GlRenderer& renderer, World& world, Camera& camera) {
    std::vector<Canvas*> canvases;
    collectRootCanvases(world.sceneRoot(), canvases);
    bool any = false;
    for (Canvas* canvas : canvases) {
        if (canvas->renderMode != CanvasRenderMode::WorldSpace)
            continue;
        // Like any scene geometry, every camera whose culling mask holds the canvas's layer sees
        // it; the canvas's own camera only turns pointer positions into its space.
        if (!((camera.cullingMask >> (canvas->node().layer & 31)) & 1u))
            continue;
        if (!any) {
            // UI lies in the scene but writes no depth, like transparent geometry.
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            any = true;
        }
        glClear(GL_STENCIL_BUFFER_BIT);
        drawCanvas(renderer, *canvas, &camera);
    }
    if (any) {
        glDepthMask(GL_TRUE);
        glDisable(GL_STENCIL_TEST);
    }
}

void GlUiPass::drawCanvas(GlRenderer& renderer, Canvas& canvas, Camera* camera) {
    // Trimming comes before any label of this canvas collects glyph uvs, not between collecting
    // and drawing them.
    font_->trimAtlas();
    glEnable(GL_BLEND);
    // Alpha gets its own factors so that coverage adds up in the target: 0.5 drawn over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    int level = 0;
    drawNode(renderer, canvas.node(), camera, level);
}

// Draws a node and its subtree. `stencilLevel` is the number of masks around the node, and a call
// leaves it, and the stencil test, as it found them.
void GlUiPass::drawNode(GlRenderer& renderer, Node& node, Camera* camera, int& stencilLevel) {
    if (!node.activeSelf())
        return;
    // A disabled canvas hides its whole subtree, including the children and graphics of this node.
    for (auto* nested : node.getComponents<Canvas>())
        if (!nested->enabled())
            return;
    const Mask* mask = node.getComponent<Mask>();
    // The RectTransform is part of the condition because drawMaskShape uses it without a check.
    const bool clips = mask && mask->enabled() && node.getComponent<RectTransform>();
    if (clips) {
        // The mask's rectangle raises the stencil level inside it; what lies below draws only
        // where the level is reached.
        glStencilFunc(GL_EQUAL, stencilLevel, 0xFF);
        // Only pixels already at the current level are raised, so nested masks intersect: inside a
        // mask at level 1, a second one lifts to 2 just the part of its rectangle where the first
        // one holds.
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawMaskShape(renderer, node);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        ++stencilLevel;
        glStencilFunc(GL_EQUAL, stencilLevel, 0xFF);
    }
    for (auto* graphic : node.getComponents<Graphic>()) {
        // Hiding the mask's graphic affects only what this node draws; the clipping has been set
        // up already and still holds for the children.
        if (!graphic->enabled() || (clips && !mask->showMaskGraphic))
            continue;
        drawGraphic(renderer, *graphic, camera);
    }
    for (const auto& child : node.children())
        drawNode(renderer, *child, camera, stencilLevel);
    // Lowering must wait until the children are drawn. The same rectangle takes the raised pixels
    // back to the outer level, so later siblings are not clipped by this mask.
    if (clips) {
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawMaskShape(renderer, node);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        --stencilLevel;
        glStencilFunc(GL_EQUAL, stencilLevel, 0xFF);
    }
}

// Draws the node's whole rectangle, whatever picture its graphic shows. Colour writes are off
// during both calls, so only the stencil changes and the white has no effect.
void GlUiPass::drawMaskShape(GlRenderer& renderer, Node& node) {
    auto* rect = node.getComponent<RectTransform>();
    rect->syncChain();
    vertices_.clear();
    indices_.clear();
    appendQuad(vertices_, indices_, rect->rect(), Rect(0, 0, 1, 1), Color::white());
    renderer.drawTriangles(vertices_, indices_, *uiMaterial_,
                           node.transform().localToWorldMatrix());
}

// A graphic without a RectTransform, or of a kind not tested for below, draws nothing. The chain
// is synced first because the methods called here read the rectangle and the matrix.
void GlUiPass::drawGraphic(GlRenderer& renderer, Graphic& graphic, Camera* camera) {
    RectTransform* rect = graphic.rectTransform();
    if (!rect)
        return;
    rect->syncChain();
    if (auto* image = dynamic_cast<Image*>(&graphic))
        drawImage(renderer, *image);
    else if (auto* raw = dynamic_cast<RawImage*>(&graphic))
        drawRawImage(renderer, *raw);
    else if (auto* label = dynamic_cast<Label*>(&graphic))
        drawLabel(renderer, *label, camera);
}

void GlUiPass::drawImage(GlRenderer& renderer, Image& image) {
    Rect r = image.rectTransform()->rect();
    Rect uv(0, 0, 1, 1);
    // Stays null when the sprite is missing, dead or has no texture; the rectangle is then still
    // drawn in the image's colour.
    std::shared_ptr<Texture> texture;
    if (image.sprite && image.sprite->alive() && image.sprite->texture()) {
        texture = image.sprite->texture();
        uv = image.sprite->uvRect();
        const Vector2 size = image.sprite->rect().size();
        if (image.preserveAspect && size.x > 0 && size.y > 0 && r.width > 0 && r.height > 0) {
            const float spriteAspect = size.x / size.y;
            // Shrinks the side that is too long and centres the result. A square sprite in a 200
            // by 100 rectangle becomes 100 wide and moves right by 50; in a 100 by 200 one it
            // becomes 100 high and moves up by 50.
            if (r.width / r.height > spriteAspect) {
                const float w = r.height * spriteAspect;
                r = Rect(r.x + (r.width - w) * 0.5f, r.y, w, r.height);
            } else {
                const float h = r.width / spriteAspect;
                r = Rect(r.x, r.y + (r.height - h) * 0.5f, r.width, h);
            }
        }
    }
    // Rectangle and uv shrink by the same factor, so the picture is cut off from the right and not
    // squeezed: a fill of 0.25 leaves 50 of 200 units and a quarter of the uv width. This follows
    // the aspect fit, so the fraction is one of the fitted picture.
    if (image.type == ImageType::Filled) {
        const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
        r.width *= fill;
        uv.width *= fill;
    }
    Color color = image.color;
    // The effective alpha replaces the colour's own and is not multiplied with it.
    color.a = image.effectiveAlpha();
    if (color.a <= 0.0f || r.width <= 0.0f || r.height <= 0.0f)
        return;
    vertices_.clear();
    indices_.clear();
    appendQuad(vertices_, indices_, r, uv, color);
    renderer.drawTriangles(vertices_, indices_, *uiMaterial_,
                           image.node().transform().localToWorldMatrix(), texture);
}

void GlUiPass::drawRawImage(GlRenderer& renderer, RawImage& image) {
    Color color = image.color;
    color.a = image.effectiveAlpha();
    const Rect r = image.rectTransform()->rect();
    if (color.a <= 0.0f || r.width <= 0.0f || r.height <= 0.0f)
        return;
    vertices_.clear();
    indices_.clear();
    appendQuad(vertices_, indices_, r, image.uvRect, color);
    // mainTexture() decides whether there is something to show; the shared pointer is what the
    // renderer takes.
    const std::shared_ptr<Texture> texture =
        image.mainTexture() ? image.texture : std::shared_ptr<Texture>();
    renderer.drawTriangles(vertices_, indices_, *uiMaterial_,
                           image.node().transform().localToWorldMatrix(), texture);
}

void GlUiPass::drawLabel(GlRenderer& renderer, Label& label, Camera* camera) {
    // Has to happen before the layout is asked for below, as the glyph positions depend on the
    // font.
    if (!label.font)
        label.font = font_;
    const float groupAlpha = CanvasGroup::alphaAt(label.node());
    if (groupAlpha <= 0.0f)
        return;
    const RichText& text = label.parsed();
    const TextLayout& layout = label.layout();
    const float scale = pixelsPerUnit(label.node(), camera);

    std::vector<float> lineSize(layout.lines.size(), 0.0f);
    for (const PlacedGlyph& g : layout.glyphs)
        if (g.line >= 0 && static_cast<std::size_t>(g.line) < lineSize.size())
            lineSize[static_cast<std::size_t>(g.line)] =
                std::max(lineSize[static_cast<std::size_t>(g.line)], text.runs[g.run].style.size);

    vertices_.clear();
    indices_.clear();
    for (const PlacedGlyph& g : layout.glyphs) {
        if (g.character == U' ' || g.run >= text.runs.size())
            continue;
        const RichTextStyle& style = text.runs[g.run].style;
        // Glyphs are rasterised at the size they cover on screen and divided by the scale again
        // below: size 14 at scale 2 uses 28 pixel glyphs, still 14 units in the label's space.
        const int pixels = static_cast<int>(std::lround(style.size * scale));
        if (pixels <= 0)
            continue;
        const AtlasGlyph& glyph = font_->glyph(g.character, pixels, style.bold, style.italic);
        if (glyph.width <= 0.0f)
            continue;
        // Glyphs of a line hang from one baseline, set by its largest size: with sizes 20 and 40
        // on a line, both use the ascent of 40. A glyph outside the known lines falls back to its
        // own box and size.
        const auto line = static_cast<std::size_t>(g.line);
        const float top = line < layout.lines.size() ? layout.lines[line].top : g.box.yMax();
        const float baseline =
            top - font_->ascent(line < lineSize.size() ? lineSize[line] : style.size);
        // The layout gives the horizontal position, the font the offsets in pixels. With a top of
        // 20, a height of 24 and a scale of 2, the quad starts 2 units below the baseline.
        const Rect quad(g.box.x + glyph.left / scale, baseline + (glyph.top - glyph.height) / scale,
                        glyph.width / scale, glyph.height / scale);
        Color color = style.color;
        color.a *= groupAlpha;
        appendQuad(vertices_, indices_, quad, glyph.uv, color);
    }
    if (indices_.empty())
        return;
    // The whole label goes out in one call, which works because its quads share the atlas texture.
    renderer.drawTriangles(vertices_, indices_, *textMaterial_,
                           label.node().transform().localToWorldMatrix(), font_->atlas());
}

}  // namespace korvel
