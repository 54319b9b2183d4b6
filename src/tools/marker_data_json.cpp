/*
 * Builds a JSON tree from a parsed marker and its layers and returns it as indented text. The
 * marker's own fields come first, then one object for each layer, in the order of the list.
 * Optional texts and floats pass through small helpers that settle how absence and precision are
 * shown, while the other fields are assigned as they are. The ordered JSON type keeps keys in the
 * order of assignment, so moving a line here changes the output.
 */
#include "tools/marker_data_json.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

// Keeps absent and empty apart: no value gives null, an empty text gives "".
Json text(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The float as the double written with the float's shortest digits, so that 0.1f prints 0.1.
Json number(float value) {
    // Widening 0.1f directly would print 0.10000000149011612. Writing the float's shortest digits,
    // "0.1", and reading them back as a double gives the double that prints as 0.1. The 32
    // characters are ample for the shortest form of a float.
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    double shortest = 0.0;
    std::from_chars(buffer.data(), written.ptr, shortest);
    return shortest;
}

// Each key repeats the spelling of its field. A field added to MarkerLayer does not appear in the
// output until it gets a line here, at the place of its declaration.
Json layerJson(const MarkerLayer& l) {
    Json j = Json::object();
    j["enable"] = l.enable;
    j["posX"] = number(l.posX);
    j["posY"] = number(l.posY);
    j["rotation"] = number(l.rotation);
    j["inclinaison"] = number(l.inclinaison);
    j["elevation"] = number(l.elevation);
    j["width"] = number(l.width);
    j["height"] = number(l.height);
    j["type"] = text(l.type);
    j["image"] = text(l.image);
    j["image_lod0"] = text(l.image_lod0);
    j["isChromakey"] = l.isChromakey;
    j["chromaKeyColor"] = text(l.chromaKeyColor);
    j["chromaKeyTolerance"] = number(l.chromaKeyTolerance);
    j["zip1"] = text(l.zip1);
    j["zip2"] = text(l.zip2);
    j["GUID"] = text(l.GUID);
    j["bddId"] = text(l.bddId);
    j["videoWidth"] = l.videoWidth;
    j["videoHeight"] = l.videoHeight;
    j["url"] = text(l.url);
    j["action"] = text(l.action);
    j["autoplay"] = l.autoplay;
    j["loop"] = l.loop;
    j["jeu_CodeErreur"] = l.jeu_CodeErreur;
    j["jeu_strErreur"] = text(l.jeu_strErreur);
    j["jeu_imageAGratter"] = text(l.jeu_imageAGratter);
    j["jeu_rejouer"] = l.jeu_rejouer;
    j["jeu_reglement"] = text(l.jeu_reglement);
    j["jeu_optin"] = text(l.jeu_optin);
    j["jeu_status"] = text(l.jeu_status);
    j["jeu_tirage"] = l.jeu_tirage;
    j["jeu_id"] = text(l.jeu_id);
    j["jeu_name"] = text(l.jeu_name);
    j["jeu_reward_msg"] = text(l.jeu_reward_msg);
    j["jeu_link_of_reward"] = text(l.jeu_link_of_reward);
    j["jeu_source_gagne"] = text(l.jeu_source_gagne);
    j["jeu_thumb"] = text(l.jeu_thumb);
    j["jeu_token"] = text(l.jeu_token);
    j["jeu_recupMailTirage"] = text(l.jeu_recupMailTirage);
    j["jeu_source_perdu"] = text(l.jeu_source_perdu);
    j["jeu_thumb_perdu"] = text(l.jeu_thumb_perdu);
    j["jeu_data_email"] = l.jeu_data_email;
    j["jeu_data_email_oblig"] = l.jeu_data_email_oblig;
    j["jeu_data_nom"] = l.jeu_data_nom;
    j["jeu_data_nom_oblig"] = l.jeu_data_nom_oblig;
    j["jeu_data_prenom"] = l.jeu_data_prenom;
    j["jeu_data_prenom_oblig"] = l.jeu_data_prenom_oblig;
    j["jeu_data_societe"] = l.jeu_data_societe;
    j["jeu_data_societe_oblig"] = l.jeu_data_societe_oblig;
    j["jeu_data_telephone"] = l.jeu_data_telephone;
    j["jeu_data_telephone_oblig"] = l.jeu_data_telephone_oblig;
    j["jeu_data_datenaissance"] = l.jeu_data_datenaissance;
    j["jeu_data_datenaissance_oblig"] = l.jeu_data_datenaissance_oblig;
    j["jeu_data_extrafield"] = l.jeu_data_extrafield;
    j["jeu_data_extrafield_oblig"] = l.jeu_data_extrafield_oblig;
    j["jeu_data_str_extrafield"] = text(l.jeu_data_str_extrafield);
    j["son_source"] = text(l.son_source);
    return j;
}

}  // namespace

std::string markerDataJson(const MarkerData& marker) {
    Json j = Json::object();
    j["type"] = text(marker.type);
    j["visible"] = marker.visible;
    j["id"] = text(marker.id);
    j["channel"] = text(marker.channel);
    j["target_url"] = text(marker.target_url);
    j["target_thumb_url"] = text(marker.target_thumb_url);
    j["target_low_lod_url"] = text(marker.target_low_lod_url);
    j["width"] = number(marker.width);
    j["height"] = number(marker.height);
    // The stored count, not the length of the list below, so the output shows when the two differ.
    j["layerCount"] = marker.layerCount;
    // Created as an array so that a marker without layers prints [] and not null.
    Json layers = Json::array();
    for (const MarkerLayer& layer : marker.layers)
        layers.push_back(layerJson(layer));
    // Assigned last, which puts the long layer list after the marker's own fields.
    j["layers"] = std::move(layers);
    // Texts come from a JSON reader that checks UTF-8, so nothing needs replacing in practice.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korvel
