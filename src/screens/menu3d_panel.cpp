/*
 * Turns a list of button descriptions into a ready panel of nodes below a parent. Each accepted
 * button yields its anchors, a quad with a collider and launcher, and one item in the menu that
 * moves them. The caller gets raw pointers to nodes and components that the scene tree holds, so
 * they are valid only while those nodes exist.
 */
#include "screens/menu3d_panel.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "screens/marker_nodes.h"
#include "widgets/click_action_launcher.h"
#include "widgets/menu3d.h"

namespace korvel {

namespace {

constexpr std::size_t kMinAnchors = 2;
constexpr std::size_t kMaxAnchors = 4;

}  // namespace

Menu3DPanel buildMenu3DPanel(Node& parent, const std::string& name,
                             const std::vector<Menu3DButton>& buttons, float speed) {
    World& world = parent.world();
    Menu3DPanel panel;
    Node& node = parent.createChild(name);
    node.setActive(false);
    panel.node = &node;
    World::BuildScope scope(world, node);
    auto& menu = node.addComponent<Menu3D>();
    menu.speed = speed;
    panel.menu = &menu;
    for (const Menu3DButton& wanted : buttons) {
        // Checked before any node of the button is made, so a rejected one leaves nothing behind,
        // and the front() call further down always has an element.
        if (wanted.anchors.size() < kMinAnchors || wanted.anchors.size() > kMaxAnchors) {
            log::warning("Menu3D " + name + ": button " + wanted.name + " has " +
                         std::to_string(wanted.anchors.size()) + " anchors, it needs 2 to 4");
            // The null keeps this list in step with the caller's, while the menu gets no item.
            // With the second of three buttons rejected, the third is panel.buttons[2] but
            // menu.items[1].
            panel.buttons.push_back(nullptr);
            continue;
        }
        Menu3D::MenuItem item;
        for (std::size_t i = 0; i < wanted.anchors.size(); ++i) {
            Node& anchor = node.createChild(wanted.name + "_anchor" + std::to_string(i));
            anchor.transform().setLocalPosition(wanted.anchors[i]);
            item.anchors.push_back(anchor);
        }
        Node& button = markerQuad(node, wanted.name,
                                  wanted.face ? wanted.face : unlit(Color{0.8f, 0.8f, 0.8f, 1.0f}));
        button.transform().setLocalPosition(wanted.anchors.front());
        auto& collider = button.addComponent<BoxCollider>(Vector3::zero(), Vector3{1, 1, 0.1f});
        auto& launcher = button.addComponent<ClickActionLauncher>();
        launcher.elementCollider = collider;
        item.button = button;
        item.delayBeforeStart = wanted.delayBeforeStart;
        item.delayBeforeClose = wanted.delayBeforeClose;
        menu.items.push_back(std::move(item));
        panel.buttons.push_back(&launcher);
    }
    return panel;
}

}  // namespace korvel
