#pragma once

#include <optional>

#include "content/marker_fit.h"
#include "engine/math/vector.h"

namespace korvel {

// Where the name-card widget of a business-card marker goes, in marker units, from the card's
// proportions.
struct NamecardLayout {
    // Uniform local scale for the parent of the augmentation root, for a card higher than wide;
    // absent when the scene's own scale holds.
    std::optional<float> parentScale;
    Vector2 position;
    Vector2 size;
};

// The card covers the marker: its top-left corner on the marker's.
NamecardLayout namecardLayout(const MarkerFit& fit);

}  // namespace korvel
