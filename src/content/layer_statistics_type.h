#pragma once

#include <string>

#include "content/marker_layer.h"

namespace korvel {

// The content type a layer is reported under to the statistics: its type, with " Chromakey"
// after it for a chroma-keyed video.
std::string layerStatisticsType(const MarkerLayer& layer);

}  // namespace korvel
