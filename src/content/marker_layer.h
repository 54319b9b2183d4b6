#pragma once

#include <optional>
#include <string>

namespace korvel {

// One content layer of a marker, as read from its content description. Text fields start as the
// empty text, except `jeu_strErreur`, which starts absent. Plain data: the placement copies
// what it needs into the widgets.
struct MarkerLayer {
    // Geometry, in fractions of the marker's width and height.
    bool enable = false;
    float posX = 0.0f;
    float posY = 0.0f;
    // Degrees, the description's value negated.
    float rotation = 0.0f;
    float inclinaison = 0.0f;
    float elevation = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // Content.
    std::optional<std::string> type = "";
    std::optional<std::string> image = "";
    std::optional<std::string> image_lod0 = "";
    bool isChromakey = false;
    std::optional<std::string> chromaKeyColor = "";
    float chromaKeyTolerance = 0.0f;
    std::optional<std::string> zip1 = "";
    std::optional<std::string> zip2 = "";
    std::optional<std::string> GUID = "";
    std::optional<std::string> bddId = "";
    int videoWidth = 0;
    int videoHeight = 0;
    std::optional<std::string> url = "";
    std::optional<std::string> action = "";
    bool autoplay = false;
    bool loop = false;

    // Scratch-card game ("Jeu" layers).
    int jeu_CodeErreur = 0;
    std::optional<std::string> jeu_strErreur;
    std::optional<std::string> jeu_imageAGratter = "";
    bool jeu_rejouer = false;
    std::optional<std::string> jeu_reglement = "";
    std::optional<std::string> jeu_optin = "";
    std::optional<std::string> jeu_status = "";
    bool jeu_tirage = false;
    std::optional<std::string> jeu_id = "";
    std::optional<std::string> jeu_name = "";
    std::optional<std::string> jeu_reward_msg = "";
    std::optional<std::string> jeu_link_of_reward = "";
    std::optional<std::string> jeu_source_gagne = "";
    std::optional<std::string> jeu_thumb = "";
    std::optional<std::string> jeu_token = "";
    std::optional<std::string> jeu_recupMailTirage = "";
    std::optional<std::string> jeu_source_perdu = "";
    std::optional<std::string> jeu_thumb_perdu = "";
    bool jeu_data_email = false;
    bool jeu_data_email_oblig = false;
    bool jeu_data_nom = false;
    bool jeu_data_nom_oblig = false;
    bool jeu_data_prenom = false;
    bool jeu_data_prenom_oblig = false;
    bool jeu_data_societe = false;
    bool jeu_data_societe_oblig = false;
    bool jeu_data_telephone = false;
    bool jeu_data_telephone_oblig = false;
    bool jeu_data_datenaissance = false;
    bool jeu_data_datenaissance_oblig = false;
    bool jeu_data_extrafield = false;
    bool jeu_data_extrafield_oblig = false;
    std::optional<std::string> jeu_data_str_extrafield = "";

    // Sound ("Audio" layers).
    std::optional<std::string> son_source = "";
};

}  // namespace korvel
