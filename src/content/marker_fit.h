#pragma once

#include <optional>
#include <string>

namespace korvel {

struct MarkerData;

// How a marker's content is laid out: in marker units the marker's longer side measures 1.
struct MarkerFit {
    // width / height; 1 for a marker without a usable size.
    float ratio = 1.0f;
    // The marker's normalised width and height.
    float sizeX = 1.0f;
    float sizeY = 1.0f;
    // Uniform local scale of the augmentation root's parent for a marker higher than wide, so
    // that the marker keeps its width in the scene; absent when the scene's own scale holds.
    std::optional<float> parentScale;
    // False when the marker's width or height was not a positive finite number: it is laid
    // out as a square.
    bool sizeUsable = true;
};

// The fit of a marker `width` by `height` (any unit, only their ratio counts).
MarkerFit fitMarker(float width, float height);

// The fit of `marker`; a marker without a usable size logs a warning naming `markerUID`.
MarkerFit fitMarker(const MarkerData& marker, const std::string& markerUID);

}  // namespace korvel
