#pragma once

#include <memory>

#include "engine/math/rect.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace korvel {

// A texture drawn over the node's rectangle; `uvRect` is the part of the texture shown, in
// normalised coordinates. The raw image shares the texture (several may show one video frame).
class RawImage : public Cloneable<RawImage, Graphic> {
  public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    // The live texture, or null when none is set or it was destroyed.
    Texture* mainTexture() const { return texture && texture->alive() ? texture.get() : nullptr; }
};

}  // namespace korvel
