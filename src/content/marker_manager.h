#pragma once

#include <string_view>

#include "content/marker_data.h"
#include "content/number_format.h"

namespace korvel {

class JsonNode;

// Turns the content description of one marker into `marker`. One per process (GetInstance),
// used on the main thread only.
class MarkerManager {
  public:
    static MarkerManager& GetInstance();

    MarkerManager() = default;

    // Reads `str` into a new `marker` and returns 0. Throws JsonError, naming the key path, for a
    // malformed text, a root that is not an object, a failing decimal or integer text, or a
    // "layouts" array shorter than "nb_layouts"; `marker` then holds what was read up to the
    // failure.
    int parse(std::string_view str);

    MarkerData marker;
    // Every decimal of a description is written with ".", whatever the device's locale.
    NumberFormat nfiConverter;

  private:
    // The nodes of one layout's content that its reader fills the layer from.
    struct LayerNodes;
    using LayerReader = void (MarkerManager::*)(const LayerNodes&) const;

    void readLayer(const JsonNode& layout, MarkerLayer& layer) const;
    // One reader per layer kind ("format"); `layerReader` is their table.
    static LayerReader layerReader(std::string_view format);
    void readLinkLayer(const LayerNodes& nodes) const;
    void readImageLayer(const LayerNodes& nodes) const;
    void readAudioLayer(const LayerNodes& nodes) const;
    void readSlideShowLayer(const LayerNodes& nodes) const;
    void readKalturaLayer(const LayerNodes& nodes) const;
    void readObjectLayer(const LayerNodes& nodes) const;
    void readVideoLayer(const LayerNodes& nodes) const;
    void readGame(const LayerNodes& nodes) const;
    float decimal(const JsonNode& node) const;
};

}  // namespace korvel
