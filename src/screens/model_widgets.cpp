/*
 * Assembles the node trees of the 3D model widget and the action widget on top of a shared widget
 * base, and computes the noise texture that the dissolve uses. Each template holds a closure that
 * fills in a root node: the base creates the widget component and its container, then the closure
 * adds further nodes and stores them in the widget's fields. The noise is made once per template
 * and shared by the widgets built from it, while the dissolve shader is fetched from the world of
 * the node being built.
 */
#include "screens/model_widgets.h"
#include "effects/effect_shaders.h"

#include <cmath>
#include <cstdint>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture2d.h"
#include "screens/marker_nodes.h"
#include "screens/menu3d_panel.h"
#include "widgets/action_content.h"
#include "widgets/click3d.h"
#include "widgets/click_action_launcher.h"
#include "widgets/dissolve_manager.h"
#include "widgets/menu3d.h"

namespace korvel {

namespace {

// A value 0..1 per lattice point, from an integer hash.
float lattice(int x, int y, int period) {
    // Wrapping by `period` makes the far edge reuse the first lattice points, so the noise tiles:
    // with period 8, x = 8 hashes like x = 0. Coordinates must not be negative, since their
    // remainder would be negative too and break the wrap.
    const auto ux = static_cast<std::uint32_t>(x % period);
    const auto uy = static_cast<std::uint32_t>(y % period);
    // Unsigned arithmetic, because these products overflow and only unsigned overflow is defined
    // to wrap.
    std::uint32_t h = ux * 374761393u + uy * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 16 bits, so the result runs from 0 to 1 with both ends included.
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

Node& box(Node& parent, std::string name, Color colour) {
    Node& node = parent.createChild(std::move(name));
    node.addComponent<MeshFilter>(Mesh::createCube());
    node.addComponent<MeshRenderer>(unlit(colour));
    return node;
}

// The control panel: a fullscreen button that flies out above the widget along a curve, and a
// close button beside it.
Menu3D& controlPanel(Node& parent, Click3D& widget) {
    // The order of the entries matters: the handlers below find their buttons by index, 0 for
    // fullscreen and 1 for close.
    const Menu3DPanel panel =
        buildMenu3DPanel(parent, "controlPanel",
                         {{"fullscreenButton",
                           {{0, 0, 0}, {-0.15f, 0.2f, 0}, {-0.3f, 0.35f, 0}},
                           0.0f,
                           0.0f,
                           nullptr},
                          {"closeMenuButton", {{0, 0, 0}, {0.3f, 0.35f, 0}}, 0.1f, 0.0f, nullptr}});
    panel.node->transform().setLocalPosition({0.0f, 1.1f, 0.0f});
    panel.node->transform().setLocalScale({0.5f, 0.5f, 0.5f});
    if (ClickActionLauncher* fullscreen = panel.buttons[0])
        fullscreen->onLaunchActionEvent().add(widget, [&widget] { widget.TriggerAction(); });
    if (ClickActionLauncher* close = panel.buttons[1])
        close->onLaunchActionEvent().add(widget, [&widget] {
            // Read at the press rather than captured now, because the caller assigns this field
            // only once the function has returned.
            if (widget.controlPanel)
                widget.controlPanel->CloseMenu();
        });
    return *panel.menu;
}

}  // namespace

// Interpolates between hashed values on an 8 by 8 lattice stretched over the texture. With size 64
// a cell is 8 pixels wide, so x = 10 gives fx = 1.25: cell 1, a quarter of the way across.
std::shared_ptr<Texture2D> dissolveNoise(int size) {
    constexpr int kCells = 8;
    auto texture = std::make_shared<Texture2D>(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float fx = static_cast<float>(x) * kCells / static_cast<float>(size);
            const float fy = static_cast<float>(y) * kCells / static_cast<float>(size);
            const int ix = static_cast<int>(fx);
            const int iy = static_cast<int>(fy);
            const float tx = fx - static_cast<float>(ix);
            const float ty = fy - static_cast<float>(iy);
            // Smoothstep weights flatten out at both ends of a cell, so that no creases show along
            // the lattice lines. For tx = 0.25 the weight is 0.0625 * 2.5 = 0.156.
            const float sx = tx * tx * (3.0f - 2.0f * tx);
            const float sy = ty * ty * (3.0f - 2.0f * ty);
            // Blends along x on the cell's two horizontal edges, then along y between the two
            // results. In the last cell ix + 1 reaches 8, which lattice() wraps to 0.
            const float top = lattice(ix, iy, kCells) +
                              (lattice(ix + 1, iy, kCells) - lattice(ix, iy, kCells)) * sx;
            const float bottom =
                lattice(ix, iy + 1, kCells) +
                (lattice(ix + 1, iy + 1, kCells) - lattice(ix, iy + 1, kCells)) * sx;
            const float v = top + (bottom - top) * sy;
            texture->setPixel(x, y, {v, v, v, 1.0f});
        }
    }
    texture->apply();
    return texture;
}

NodeTemplate objectWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    const NodeTemplate base = widgetTemplate<Click3D>("objectWidget", placeholder);
    auto noise = dissolveNoise();
    return {"objectWidget", [base, noise](Node& root) {
                // Looked up by the widget when it wakes, so it comes first.
                auto& dissolve = root.addComponent<DissolveManager>();
                // Has to run before the lines below, which dereference the Click3D component, its
                // container and its image plane without checking them.
                base.build(root);
                auto& widget = *root.getComponent<Click3D>();
                Node& widgetContainer = *widget.widgetContainer;
                // A 3D layer has no preview picture: the placeholder box stands in its place.
                widget.imagePlane->node().setActive(false);
                // Cleared after the node is switched off, since the node is reached through this
                // reference. The node itself stays in the tree, inactive.
                widget.imagePlane.reset();

                Node& container = box(widgetContainer, "container", {0.55f, 0.55f, 0.6f, 1.0f});
                container.transform().setLocalPosition({0.0f, 0.5f, 0.0f});
                Node& face = widgetContainer.createChild("face");
                face.transform().setLocalScale({0.1f, 0.1f, 0.1f});
                face.transform().setLocalRotation(Quaternion::Euler(0.0f, 180.0f, 0.0f));
                Node& faceContainer = face.createChild("faceContainer");
                Node& standard = box(face, "RACubeStandard", Color::white());
                // The parent `face` is scaled by 0.1, so this offset of 5 and the size of 10 come
                // to 0.5 and 1 in the widget container: the same place and scale as the
                // placeholder box. Change the scale of `face` and these numbers must change with
                // it.
                standard.transform().setLocalPosition({0.0f, 5.0f, 0.0f});
                standard.transform().setLocalScale({10.0f, 10.0f, 10.0f});
                standard.setActive(false);

                Node& gears = box(widgetContainer, "gears", {0.95f, 0.75f, 0.2f, 1.0f});
                gears.transform().setLocalPosition({0.0f, 0.5f, 0.0f});
                gears.transform().setLocalScale({0.2f, 0.2f, 0.2f});
                Node& textNode = widgetContainer.createChild("text3d");
                textNode.transform().setLocalPosition({0.0f, 0.5f, 0.0f});
                textNode.transform().setLocalRotation(Quaternion::Euler(0.0f, 180.0f, 0.0f));
                auto& text = textNode.addComponent<TextMesh>();
                text.anchor = TextAnchor::MiddleCenter;
                text.alignment = TextAlignment::Center;
                text.characterSize = 0.02f;
                text.fontSize = 10;
                text.text = "0 %";

                widget.container = container;
                widget.face = face;
                widget.faceContainer = faceContainer;
                widget.RACubeStandard = standard;
                widget.controlPanel = controlPanel(widgetContainer, widget);
                widget.gears = gears;
                widget.text3d = text;

                // Fetched here and not beside the noise, because the shaders belong to a world and
                // one is known only once there is a root node.
                dissolve.dissolveShader = effectShader(root.world().shaders(), kDissolveShader);
                dissolve.dissolveSpeed = 0.8f;
                dissolve.dissolveAmount = 1.0f;
                dissolve.noiseThickness = 0.04f;
                dissolve.noiseSpreadingFactor = 1.0f;
                dissolve.noise = noise;
                // Points at the model's slot, not at the widget's root, which also holds the
                // placeholder box, the gears and the text.
                dissolve.root3D = faceContainer;
            }};
}

NodeTemplate actionWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    const NodeTemplate base = widgetTemplate<ActionContent>("actionWidget", placeholder);
    return {"actionWidget", [base](Node& root) {
                base.build(root);
                auto& widget = *root.getComponent<ActionContent>();
                // The picture itself takes the taps; a flat box the size of the quad.
                Node& picture = widget.imagePlane->node();
                picture.addComponent<BoxCollider>(Vector3::zero(), Vector3{1.0f, 1.0f, 0.01f});
                // The container's own collider, where it has one, is switched off so that it does
                // not compete with the picture's for taps.
                if (auto* whole = widget.widgetContainer->getComponent<BoxCollider>())
                    whole->setEnabled(false);
            }};
}

void setModelWidgetTemplates(ContentManager2& manager, std::shared_ptr<Texture2D> placeholder) {
    // Copies the pointer here and moves it on the next line; moving it first would leave this
    // template with a null placeholder.
    manager.objectWidget = objectWidgetTemplate(placeholder);
    manager.actionWidget = actionWidgetTemplate(std::move(placeholder));
}

}  // namespace korvel
