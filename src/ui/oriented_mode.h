#pragma once

#include "engine/animation/animator.h"
#include "engine/core/screen.h"
#include "engine/scene/object.h"
#include "engine/ui/button.h"
#include "ui/dynamic_object.h"

namespace korvel {

// One layout of the burger menu: the toggle button, the burger icon and the menu body that serve
// one screen orientation.
struct OrientedMode {
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    Ref<Button> toggleMenuButtonStyle;
    // Driven by the bool parameters "Opened", "Opening", "Closed" and "Closing".
    Ref<Animator> iconMenu;
    Ref<DynamicObject> menuBody;

    void SetActive(bool active) const;
    void setIcon(bool opened, bool opening, bool closed, bool closing) const;
};

}  // namespace korvel
