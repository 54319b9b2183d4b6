// Feeds any bytes to the content description parser and to the checker's JSON output. Only a
// JsonError may leave the parser, and a parse that succeeds holds every layer it announced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/json_error.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "tools/marker_data_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        korvel::log::setSink([](korvel::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    korvel::MarkerManager& manager = korvel::MarkerManager::GetInstance();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        manager.parse(text);
        const korvel::MarkerData& marker = manager.marker;
        if (marker.layers.size() != static_cast<std::size_t>(marker.layerCount))
            std::abort();
        for (const korvel::MarkerLayer& layer : marker.layers) {
            if (!layer.enable)
                std::abort();
        }
    } catch (const korvel::JsonError&) {
        // Refused input: the partial record is still printable.
    }
    (void)korvel::markerDataJson(manager.marker);
    return 0;
}
