#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// Keeps a panel laid out for a portrait screen whole on any screen: a uniform scale, never above
// 1, brings its rectangle inside its parent's less `margin` on every side, so that its close
// button stays reachable when the phone lies on its side.
class PanelFit : public Cloneable<PanelFit, Behaviour> {
  public:
    float margin = 20.0f;

    void apply();

    void onEnable() override { apply(); }
    void lateUpdate() override { apply(); }
};

}  // namespace korvel
