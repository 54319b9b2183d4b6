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
    void readLayer(const JsonNode& layout, MarkerLayer& layer) const;
    void readGame(const JsonNode& content, MarkerLayer& layer) const;
    float decimal(const JsonNode& node) const;
};

}  // namespace korvel
