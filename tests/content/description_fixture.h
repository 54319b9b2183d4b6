#pragma once

#include <string>
#include <string_view>

namespace korvel::testing {

// Small content descriptions for the parser tests, written as the content server writes them.

// The "infos" of a layout in the top left quarter of the marker.
inline constexpr std::string_view kInfos =
    R"({"inclinaison":"0","elevation":"0","positionX_percent":"10","positionY_percent":"20",)"
    R"("rotation":"undefined","width_percent":"50","height_percent":"40"})";

// A root object with every marker field and `data` as its "data".
inline std::string describe(std::string_view data) {
    return std::string(R"({"type":"poster","id":"101","channel":"demo","target_width":210,)"
                       R"("target_height":297,"target_url":"https://cdn/p.png",)"
                       R"("target_thumb_url":"https://cdn/p_thumb.png",)"
                       R"("target_low_lod_url":"https://cdn/p_low.png","data":)") +
           std::string(data) + "}";
}

// One layout with the given "content" object and "infos".
inline std::string layout(std::string_view content, std::string_view infos = kInfos) {
    return R"({"id":1,"infos":)" + std::string(infos) + R"(,"content":)" + std::string(content) +
           "}";
}

// A description with one layer.
inline std::string oneLayer(std::string_view content, std::string_view infos = kInfos) {
    return describe(R"({"nb_layouts":1,"layouts":[)" + layout(content, infos) + "]}");
}

}  // namespace korvel::testing
