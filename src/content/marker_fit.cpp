/*
 * Turns a marker's width and height into its layout by their ratio alone; the overload taking a
 * MarkerData adds only the warning for an unusable size.
 */
#include "content/marker_fit.h"

#include <algorithm>
#include <cmath>

#include "content/marker_data.h"
#include "engine/core/log.h"
#include "engine/math/number_text.h"
#include "platform/ar_platform.h"

namespace korvel {

MarkerFit fitMarker(float width, float height) {
    MarkerFit fit;
    const bool positive =
        std::isfinite(width) && std::isfinite(height) && width > 0.0f && height > 0.0f;
    const float ratio = positive ? width / height : 0.0f;
    // A ratio that under- or overflows is as unusable as a missing size.
    if (!positive || !std::isfinite(ratio) || ratio <= 0.0f ||
        !std::isfinite(kTargetWorldWidth / ratio)) {
        // The other fields keep their defaults, a ratio and sizes of 1, which is the square
        // layout.
        fit.sizeUsable = false;
        return fit;
    }
    // 200 by 100 gives ratio 2, sizes 1 and 0.5, and no parentScale. 100 by 200 gives ratio 0.5,
    // sizes 0.5 and 1, and a parentScale of twice kTargetWorldWidth.
    fit.ratio = ratio;
    fit.sizeX = std::min(ratio, 1.0f);
    fit.sizeY = ratio > 1.0f ? 1.0f / ratio : 1.0f;
    if (ratio < 1.0f)
        fit.parentScale = kTargetWorldWidth / ratio;
    return fit;
}

MarkerFit fitMarker(const MarkerData& marker, const std::string& markerUID) {
    const MarkerFit fit = fitMarker(marker.width, marker.height);
    if (!fit.sizeUsable) {
        log::warning("Marker " + markerUID + " has no usable size (width " + toText(marker.width) +
                     ", height " + toText(marker.height) +
                     "): its content is placed as on a square marker");
    }
    return fit;
}

}  // namespace korvel
