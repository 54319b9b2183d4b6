#pragma once

#include <string>

#include "content/marker_data.h"

namespace korvel {

// `marker` as a JSON object: every field of MarkerData in declared order, absent texts as null,
// and "layers" as an array of objects with every field of MarkerLayer in declared order.
std::string markerDataJson(const MarkerData& marker);

}  // namespace korvel
