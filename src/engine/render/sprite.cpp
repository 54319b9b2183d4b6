/*
 * Cuts a sprite out of a texture and converts its pixel rectangle to world units and to texture
 * coordinates. `create` does the clipping and replaces an unusable scale, so the later division by
 * `pixelsPerUnit_` is never by zero.
 */
#include "engine/render/sprite.h"

#include <algorithm>
#include <cmath>

namespace korvel {

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit) {
    auto sprite = std::make_shared<Sprite>();
    const float w = texture ? static_cast<float>(texture->width()) : 0.0f;
    const float h = texture ? static_cast<float>(texture->height()) : 0.0f;
    const float x0 = std::clamp(rect.x, 0.0f, w);
    const float y0 = std::clamp(rect.y, 0.0f, h);
    // Using `x0` as the lower limit keeps the width from going negative. On a texture 64 wide, x
    // -10 with width 30 becomes 0..20, and x 80 becomes the empty range 64..64.
    const float x1 = std::clamp(rect.xMax(), x0, w);
    const float y1 = std::clamp(rect.yMax(), y0, h);
    sprite->rect_ = Rect(x0, y0, x1 - x0, y1 - y0);
    sprite->pivot_ = pivot;
    sprite->pixelsPerUnit_ =
        std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f;
    if (texture)
        sprite->name = texture->name;
    sprite->texture_ = std::move(texture);
    return sprite;
}

Rect Sprite::localRect() const {
    const Vector2 size = worldSize();
    // Puts the pivot at the local origin: 100 by 50 pixels at 100 per unit with pivot (0.5, 0.5)
    // gives a corner at (-0.5, -0.25) and size 1 by 0.5.
    return Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
}

Rect Sprite::uvRect() const {
    if (!texture_ || texture_->width() == 0 || texture_->height() == 0)
        return Rect(0, 0, 0, 0);
    const float w = static_cast<float>(texture_->width());
    const float h = static_cast<float>(texture_->height());
    return Rect(rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h);
}

}  // namespace korvel
