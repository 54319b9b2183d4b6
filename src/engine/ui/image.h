#pragma once

#include <memory>

#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"

namespace korvel {

enum class ImageType { Simple, Filled };

// A sprite (or a plain colour without one) stretched over the node's rectangle.
class Image : public Cloneable<Image, Graphic> {
  public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    // How much of a filled image shows, 0..1 from the left.
    float fillAmount = 1.0f;
    // Letterbox the sprite inside the rectangle instead of stretching it.
    bool preserveAspect = false;
};

}  // namespace korvel
