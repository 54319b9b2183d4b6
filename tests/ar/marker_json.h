/*
 * Builds the JSON text a content server would answer with, from a few plain fields per layer.
 * imageLayer and objectLayer fill a LayerFields, layerJson turns one into a layout entry, and
 * markerJson wraps the entries with the marker's own data and returns the text to serve. The
 * ordered JSON type keeps keys as inserted, so the text is the same on each run and can be cut at
 * a known place.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvel::testing {

// Content descriptions as the content server writes them.
struct LayerFields {
    // Written as the format inside the content's type object, not as a plain type value.
    std::string type;
    std::string id;
    double posX = 0, posY = 0, width = 100, height = 100;  // percent of the marker
    std::string rotation = "0";
    double inclinaison = 0, elevation = 0;
    // Starts as an empty object, so the file key is present even when a test sets nothing.
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    // Stays null unless a test fills it, and layerJson then leaves the key out altogether.
    nlohmann::ordered_json game;  // "Jeu" only
};

// The index becomes the id of the layout entry, while the layer's own id goes into content. The
// two must not be mixed up when looking up a widget.
inline nlohmann::ordered_json layerJson(const LayerFields& l, int index) {
    nlohmann::ordered_json content = {
        {"id", l.id}, {"GUID", "guid-" + l.id}, {"type", {{"format", l.type}}}, {"file", l.file}};
    if (!l.game.is_null())
        content["game"] = l.game;
    // Numbers in infos are written as text by std::to_string, with six decimals: 100 becomes
    // "100.000000". A reader has to parse strings here, whereas target_width and target_height are
    // real numbers.
    return {{"id", index},
            {"infos",
             {{"inclinaison", std::to_string(l.inclinaison)},
              {"elevation", std::to_string(l.elevation)},
              {"positionX_percent", std::to_string(l.posX)},
              {"positionY_percent", std::to_string(l.posY)},
              {"rotation", l.rotation},
              {"width_percent", std::to_string(l.width)},
              {"height_percent", std::to_string(l.height)}}},
            {"content", content}};
}

// previewBase must end with a slash, because the picture paths are appended directly. A test that
// wants the pictures to load passes the address of its own server.
inline std::string markerJson(const std::vector<LayerFields>& layers, double width = 400,
                              double height = 200, const std::string& type = "marker",
                              const std::string& previewBase = "http://127.0.0.1:1/") {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < layers.size(); ++i)
        all.push_back(layerJson(layers[i], int(i)));
    nlohmann::ordered_json root = {{"type", type},
                                   {"id", "m-1"},
                                   {"channel", "affiche"},
                                   {"target_width", width},
                                   {"target_height", height},
                                   {"target_url", previewBase + "media/marker.png"},
                                   {"target_thumb_url", previewBase + "media/marker-thumb.png"},
                                   {"target_low_lod_url", previewBase + "media/marker-low.png"},
                                   {"data", {{"nb_layouts", layers.size()}, {"layouts", all}}}};
    return root.dump();
}

// The base needs its final slash as well. The id img-1 gives media/img-1.png,
// media/img-1-thumb.png and media/img-1-low.png.
inline LayerFields imageLayer(std::string id, const std::string& base = "http://127.0.0.1:1/") {
    LayerFields l;
    l.type = "Image";
    // The parameter is empty after the move, so the addresses below are built from l.id.
    l.id = std::move(id);
    l.file = {{"source", base + "media/" + l.id + ".png"},
              {"thumbnail", base + "media/" + l.id + "-thumb.png"},
              {"low_lod", base + "media/" + l.id + "-low.png"}};
    return l;
}

// The model link ends in the layer's id plus .fbx, and autoplay is written as text like the
// server's other flags.
inline LayerFields objectLayer(std::string id) {
    LayerFields l;
    l.type = "3D Object";
    l.id = std::move(id);
    l.file = {
        {"thumb", "http://127.0.0.1:1/media/t.png"},
        {"assets",
         {{"zip1", {{"link", "http://127.0.0.1:1/media/" + l.id + ".fbx"}}}, {"autoplay", "1"}}}};
    return l;
}

}  // namespace korvel::testing
