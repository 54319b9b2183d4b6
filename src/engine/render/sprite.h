#pragma once

#include <memory>

#include "engine/core/asset.h"
#include "engine/math/rect.h"
#include "engine/math/vector.h"
#include "engine/render/texture2d.h"

namespace korvel {

// A picture cut from a texture: a pixel rectangle of it, a pivot (0..1 within the rectangle)
// and how many texture pixels make one world unit. The sprite shares its texture.
class Sprite : public Asset {
  public:
    // The rectangle is clipped to the texture; a pixels-per-unit of 0 or less becomes 100.
    static std::shared_ptr<Sprite> create(std::shared_ptr<Texture2D> texture, Rect rect,
                                          Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.0f);

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    Vector2 pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Size in world units, and the local box around the pivot.
    Vector2 worldSize() const { return rect_.size() / pixelsPerUnit_; }
    Rect localRect() const;
    // The rectangle in normalised texture coordinates.
    Rect uvRect() const;

  protected:
    void releaseResources() override { texture_.reset(); }

  private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_ = 100.0f;
};

}  // namespace korvel
