/*
 * Appends the chroma-key mark to the layer's type; an absent type counts as empty text.
 */
#include "content/layer_statistics_type.h"

namespace korvel {

std::string layerStatisticsType(const MarkerLayer& layer) {
    std::string type = layer.type.value_or("");
    if (layer.isChromakey)
        type += " Chromakey";
    return type;
}

}  // namespace korvel
