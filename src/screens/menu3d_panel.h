#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/vector.h"

namespace korvel {

class ClickActionLauncher;
class Material;
class Menu3D;
class Node;

// One button of a pop-up 3D menu: its path of anchors, in the panel's local space, from the
// hidden starting point to the open position (two to four of them), and its delays.
struct Menu3DButton {
    std::string name;
    std::vector<Vector3> anchors;
    float delayBeforeStart = 0.0f;
    float delayBeforeClose = 0.0f;
    // What the button shows; a plain grey when null.
    std::shared_ptr<Material> face;
};

// The panel that a widget's pop-up 3D menu flies: `Menu3D` on a node named `name` below
// `parent`, each button a quad with a tap collider (a `ClickActionLauncher` the widget binds
// its action to) and its anchor nodes beside it. The panel is built inactive: the widget shows
// it, which collapses the buttons onto their starting points. A button with fewer than two or
// more than four anchors is left out with a warning.
struct Menu3DPanel {
    Node* node = nullptr;
    Menu3D* menu = nullptr;
    // In the order of the buttons given, null for a button left out.
    std::vector<ClickActionLauncher*> buttons;
};

Menu3DPanel buildMenu3DPanel(Node& parent, const std::string& name,
                             const std::vector<Menu3DButton>& buttons, float speed = 0.5f);

}  // namespace korvel
