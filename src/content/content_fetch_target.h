#pragma once

#include <string>

#include "content/marker_data.h"
#include "content/namecard_layout.h"

namespace korvel {

class MarkerManager;

// What the content fetch hands its answer to: the AR controller of the open marker.
class ContentFetchTarget {
  public:
    virtual ~ContentFetchTarget() = default;

    // An ordinary marker: place the marker picture and its layers.
    virtual void placeContent(MarkerManager& mng, const std::string& markerUID, bool addMarker) = 0;
    // A business card: apply `layout.parentScale` to the parent of the augmentation root when
    // present (else give it back the scene's own scale), instantiate the name-card widget under the
    // augmentation root, copy the controller's fields onto it, `init` it with `markerUID`,
    // `marker.target_low_lod_url`, `layout.position`, rotation 0, `layout.size`, inclinaison 0,
    // autoplay true and `marker.target_url`, then raise `findMarker(marker.id, marker.channel)`.
    virtual void placeNamecard(const std::string& markerUID, const MarkerData& marker,
                               const NamecardLayout& layout) = 0;
    // Closes the open marker; `error` is true when creating its content failed.
    virtual void OnCancel(bool error) = 0;
};

}  // namespace korvel
