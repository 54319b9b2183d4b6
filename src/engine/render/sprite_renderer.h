#pragma once

#include <memory>

#include "engine/math/color.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

namespace korvel {

// Draws a sprite in the node's xy plane, tinted by `color`, with the "Sprites/Default" material
// unless given another. `sortingOrder` orders sprites among themselves.
class SpriteRenderer : public Cloneable<SpriteRenderer, Renderer> {
  public:
    SpriteRenderer();

    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    Bounds bounds() const override;
};

}  // namespace korvel
