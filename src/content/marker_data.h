#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/marker_layer.h"

namespace korvel {

// The record of one recognised marker, as read from its content description. Every field starts
// absent, zero or false.
struct MarkerData {
    // "vcard" for a business card; anything else is an ordinary marker.
    std::optional<std::string> type;
    bool visible = false;
    std::optional<std::string> id;
    std::optional<std::string> channel;
    std::optional<std::string> target_url;
    std::optional<std::string> target_thumb_url;
    std::optional<std::string> target_low_lod_url;
    // Only width / height is used.
    float width = 0.0f;
    float height = 0.0f;
    int layerCount = 0;
    // `layerCount` layers after a successful parse. After a failed one, the layers read so far,
    // the failing one last.
    std::vector<MarkerLayer> layers;
};

}  // namespace korvel
