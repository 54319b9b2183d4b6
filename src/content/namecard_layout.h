#pragma once

#include <optional>

#include "engine/math/vector.h"

namespace korvel {

// Where the name-card widget of a business-card marker goes, in marker units, from the card's
// proportions.
struct NamecardLayout {
    // Uniform local scale for the parent of the augmentation root, for a card higher than wide;
    // absent when the scale stays as it is.
    std::optional<float> parentScale;
    Vector2 position;
    Vector2 size;
};

// Nothing when `width` or `height` is not a positive finite number: such a card has no shape
// to lay out.
std::optional<NamecardLayout> namecardLayout(float width, float height);

}  // namespace korvel
