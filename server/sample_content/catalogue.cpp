/*
 * Builds the demo's whole catalogue as JSON values in memory: application record, markers, card
 * holder and games. The helpers nest: a layer function fills content, layout gives it a position,
 * description wraps the layouts with the target's pictures, and poster adds the names and physical
 * size. buildCatalogue puts these together, and targetList later derives its list from the
 * finished markers. Strings tie the parts together: a target id is also the base name of its
 * picture files, and a game entry repeats the id of the layer it belongs to.
 */
#include "sample_content/catalogue.h"

namespace korvel::content {
namespace {

using nlohmann::ordered_json;

// Ends with a slash, so paths passed to media must not start with one.
const std::string kBase = "{base}/media/";

std::string media(const std::string& path) {
    return kBase + path;
}

// Position and size in percent, as layout writes them into the "_percent" keys.
struct Box {
    double x, y, w, h;
};

// Whole values are written without a decimal point, as a hand-written description would.
ordered_json number(double value) {
    // 210.0 survives the round trip and is written as 210, while 10.5 becomes 10, differs, and
    // stays a floating-point value. The value must fit a long long, which the percentages and
    // target sizes here easily do.
    const auto whole = static_cast<long long>(value);
    if (static_cast<double>(whole) == value)
        return whole;
    return value;
}

// Places one piece of content on a target. The id numbers the layout within its own description,
// starting at 1, and is separate from the layer id held inside content.
ordered_json layout(int id, Box box, ordered_json content) {
    return ordered_json{{"id", id},
                        {"infos",
                         {{"inclinaison", 0},
                          {"elevation", 0},
                          {"positionX_percent", number(box.x)},
                          {"positionY_percent", number(box.y)},
                          {"rotation", "undefined"},
                          {"width_percent", number(box.w)},
                          {"height_percent", number(box.h)}}},
                        {"content", std::move(content)}};
}

// The envelope shared by every kind of layer; only the format and the shape of file differ. The id
// belongs to one layer, while a GUID can recur: the image layers 1001 and 9001 carry the same one
// because they show the same picture.
ordered_json content(const std::string& id, const std::string& guid, const std::string& format,
                     ordered_json file) {
    return ordered_json{
        {"id", id}, {"GUID", guid}, {"type", {{"format", format}}}, {"file", std::move(file)}};
}

ordered_json imageLayer(const std::string& id) {
    return content(id, "guid-image-paysage", "Image",
                   {{"source", media("images/paysage.png")},
                    {"thumbnail", media("images/paysage_thumb.png")},
                    {"low_lod", media("images/paysage_low.png")}});
}

// One flag switches the GUID, thumbnail, video file, "isChromakey" and "autoplay" together. With
// false, the layer links demo.mp4 and both switches are "0". The colour and tolerance are written
// in either case. Numbers and switches are strings here, so keep the quotes when changing them.
ordered_json videoLayer(const std::string& id, bool chromaKey) {
    return content(id, chromaKey ? "guid-video-chroma" : "guid-video-demo", "VideoMp4",
                   {{"thumb", media(chromaKey ? "thumbs/chroma.png" : "thumbs/video.png")},
                    {"width", "320"},
                    {"height", "240"},
                    {"assets",
                     {{"link", media(chromaKey ? "video/demo_chroma.mp4" : "video/demo.mp4")},
                      {"isChromakey", chromaKey ? "1" : "0"},
                      {"chroma_color", "#00FF00"},
                      {"chroma_tolerance", "3"},
                      {"autoplay", chromaKey ? "1" : "0"},
                      {"loop", "1"}}}});
}

ordered_json audioLayer(const std::string& id) {
    return content(id, "guid-audio-demo", "Audio",
                   {{"thumb", media("thumbs/audio.png")},
                    {"assets", {{"link", media("audio/demo.mp3")}, {"autoplay", "0"}}}});
}

// The same model in two formats: "zip1" links the FBX file and "zip2" the GLB file, both directly,
// whatever the key names suggest.
ordered_json modelLayer(const std::string& id) {
    return content(id, "guid-3d-totem", "3D Object",
                   {{"thumb", media("thumbs/model.png")},
                    {"assets",
                     {{"zip1", {{"link", media("models/totem.fbx")}}},
                      {"autoplay", "1"},
                      {"zip2", {{"link", media("models/totem.glb")}}}}}});
}

// The GUID is a parameter because two layers can link the same contact file under different GUIDs,
// as 1006 and 9006 do.
ordered_json vcfLayer(const std::string& id, const std::string& guid, const std::string& file) {
    return content(id, guid, "vcf",
                   {{"thumb", media("thumbs/vcard.png")}, {"action", media("vcards/" + file)}});
}

// The link is written as given, without the media prefix, since it leads outside the sample media.
ordered_json actionLayer(const std::string& id, const std::string& link) {
    return content(id, "guid-action-site", "Action",
                   {{"thumb", media("thumbs/action.png")}, {"action", link}});
}

// Unlike the model layer, "zip1" links a real archive here.
ordered_json slideShowLayer(const std::string& id) {
    return content(id, "guid-slideshow", "SlideShow",
                   {{"thumb", media("thumbs/slideshow.png")},
                    {"assets", {{"zip1", {{"link", media("slideshow/diaporama.zip")}}}}}});
}

// Parsed and counted by the client but given no widget: the marker shows only its poster.
ordered_json kalturaLayer(const std::string& id) {
    return content(
        id, "guid-kaltura", "Video Kaltura",
        {{"width", "320"},
         {"height", "240"},
         {"assets",
          {{"kaltura",
            {{"thumb", media("thumbs/video.png")}, {"url", media("video/demo.mp4")}}}}}});
}

// The game template: the server adds "statut", "token" and, for a win, "gagne".
ordered_json gameLayer(const std::string& id, bool extraField) {
    ordered_json collect = {{"email", "obligatoire"},     {"nom", "obligatoire"},
                            {"prenom", "obligatoire"},    {"societe", "facultatif"},
                            {"telephone", "obligatoire"}, {"datenaissance", "obligatoire"}};
    // Adds one more mandatory field. ordered_json keeps insertion order, so it comes last in the
    // form data.
    if (extraField)
        collect["Ville"] = "obligatoire";
    ordered_json layer =
        content(id, "guid-jeu-" + id, "Jeu", {{"source", media("game/grattage.png")}});
    // "game" sits beside "file" at the top level of the layer, not inside it.
    layer["game"] = {
        {"reglement", media("game/reglement.html")},
        {"optin", "J'accepte de recevoir les offres de Korvel Démo par e-mail."},
        {"rejouer", "oui"},
        {"data_collect", std::move(collect)},
        {"perdu",
         {{"tirage", "oui"},
          {"source", media("game/perdu.png")},
          {"thumb", media("game/perdu_thumb.png")},
          {"recup_mail_tirage",
           "Pas de chance ! Laissez vos coordonnées pour participer au tirage au sort."}}},
    };
    return layer;
}

ordered_json prize(const std::string& id, const std::string& name, const std::string& message,
                   const std::string& link, int stock) {
    ordered_json value = {{"id", id},
                          {"name", name},
                          {"reward_msg", message},
                          {"link_of_reward", link},
                          {"source", media("game/gagne.png")},
                          {"thumb", media("game/gagne_thumb.png")}};
    // A negative stock leaves the key out altogether instead of writing a number: the coffee
    // passes -1 and gets no "stock", the signed poster passes 100.
    if (stock >= 0)
        value["stock"] = stock;
    return value;
}

// The poster argument is a file base name, from which the three picture links are made:
// "demo-image" gives demo-image.png, demo-image_thumb.png and demo-image_low.png under posters/.
// Files with these names must exist for the links to work.
ordered_json description(const std::string& type, const std::string& id, const std::string& poster,
                         double width, double height, ordered_json layouts) {
    // Taken before layouts is moved into the result, so the count does not depend on the state the
    // move leaves behind.
    const std::size_t count = layouts.size();
    return ordered_json{{"type", type},
                        {"id", id},
                        {"channel", "demo"},
                        {"target_width", number(width)},
                        {"target_height", number(height)},
                        {"target_url", media("posters/" + poster + ".png")},
                        {"target_thumb_url", media("posters/" + poster + "_thumb.png")},
                        {"target_low_lod_url", media("posters/" + poster + "_low.png")},
                        {"data", {{"nb_layouts", count}, {"layouts", std::move(layouts)}}}};
}

MarkerEntry poster(const std::string& targetId, const std::string& markerId,
                   const std::string& name, const std::string& title, const std::string& subtitle,
                   ordered_json layouts) {
    // Filled by position, so the order must follow the fields of MarkerEntry; name, title and
    // subtitle are all strings, and the compiler would not notice a swap. The size appears twice,
    // in metres for the entry and in millimetres for the description (0.210 and 210), and both
    // must change together.
    return MarkerEntry{targetId,
                       name,
                       title,
                       subtitle,
                       0.210,
                       0.297,
                       description("poster", markerId, targetId, 210, 297, std::move(layouts))};
}

// The usual place for a poster's single layer: 10 percent from the left and 80 wide, which leaves
// 10 on the right.
constexpr Box kSingle{10, 30, 80, 45};

}  // namespace

// Builds everything anew on each call and reads no input, so two calls give equal catalogues.
// Layer ids starting with 10 belong to the posters with one layer, those starting with 90 to the
// combined poster. Markers are listed in the order they are added, which is not the order of their
// ids: 115 comes before 112.
Catalogue buildCatalogue() {
    Catalogue c;
    c.appName = "korvel-demo";
    c.application = {
        {"application_info",
         {{"titre", "Korvel Démo"},
          {"description",
           "Bienvenue dans <b>Korvel Démo</b> !<br />Pointez votre téléphone vers une affiche "
           "pour découvrir son contenu augmenté.<br /><i>Vidéos, sons, modèles 3D et jeux à "
           "gratter</i> vous attendent."},
          {"mail", "contact@example.org"},
          {"tel", "+33 1 23 45 67 89"},
          {"disclaimer",
           "<b>Conditions d'utilisation</b><br />Korvel Démo enregistre des statistiques "
           "d'usage anonymes pour améliorer ses contenus.<br />Consultez notre <a "
           "href=\"https://www.example.org/korvel/confidentialite\">politique de "
           "confidentialité</a>."},
          {"logo_application", media("logo.png")},
          {"couleur", "#E4572E"}}}};

    c.markers.push_back(poster("demo-image", "101", "Affiche Image", "Image",
                               "Photo en plein écran", {layout(1, kSingle, imageLayer("1001"))}));
    c.markers.push_back(poster("demo-video", "102", "Affiche Vidéo", "Vidéo",
                               "Lecture et plein écran",
                               {layout(1, kSingle, videoLayer("1002", false))}));
    c.markers.push_back(poster("demo-chromakey", "103", "Affiche Incrustation", "Incrustation",
                               "Vidéo sur fond vert",
                               {layout(1, kSingle, videoLayer("1003", true))}));
    c.markers.push_back(poster("demo-audio", "104", "Affiche Son", "Son", "Écoutez l'affiche",
                               {layout(1, Box{30, 40, 40, 28}, audioLayer("1004"))}));
    c.markers.push_back(poster("demo-3d", "105", "Affiche 3D", "Objet 3D", "Tournez, zoomez",
                               {layout(1, kSingle, modelLayer("1005"))}));
    c.markers.push_back(poster(
        "demo-vcf", "106", "Affiche Contact", "Contact", "Ajoutez la fiche",
        {layout(1, Box{30, 40, 40, 28}, vcfLayer("1006", "guid-vcf-gael", "gael-lefevre.vcf"))}));
    c.markers.push_back(poster(
        "demo-action", "107", "Affiche Lien", "Lien", "Ouvrez le site",
        {layout(1, Box{30, 40, 40, 28}, actionLayer("1007", "https://www.example.org/korvel"))}));
    c.markers.push_back(poster("demo-jeu-gagne", "108", "Affiche Jeu gagnant", "Jeu à gratter",
                               "Grattez et gagnez", {layout(1, kSingle, gameLayer("1008", true))}));
    c.markers.push_back(poster("demo-jeu-perdu", "109", "Affiche Jeu perdant", "Jeu à gratter",
                               "Tirage au sort", {layout(1, kSingle, gameLayer("1009", false))}));
    c.markers.push_back(poster("demo-jeu-erreur", "110", "Affiche Jeu terminé", "Jeu à gratter",
                               "Jeu terminé", {layout(1, kSingle, gameLayer("1010", true))}));
    c.markers.push_back(poster("demo-slideshow", "111", "Affiche Diaporama", "Diaporama",
                               "Une série de photos",
                               {layout(1, kSingle, slideShowLayer("1011"))}));

    c.markers.push_back(poster("demo-kaltura", "115", "Affiche Kaltura", "Vidéo Kaltura",
                               "Affiche seule", {layout(1, kSingle, kalturaLayer("1015"))}));

    ordered_json all = ordered_json::array();
    // Eight layers with ids of their own, so that the combined poster never reuses a layer id from
    // a single poster.
    const std::vector<ordered_json> everything = {
        imageLayer("9001"),
        videoLayer("9002", false),
        videoLayer("9003", true),
        audioLayer("9004"),
        modelLayer("9005"),
        vcfLayer("9006", "guid-vcf-gael-complet", "gael-lefevre.vcf"),
        actionLayer("9007", "https://www.example.org/korvel"),
        gameLayer("9008", true)};
    for (std::size_t i = 0; i < everything.size(); ++i) {
        // Three columns, filled row by row. Steps of 32 and 28 with cells of 28 by 24 leave gaps
        // of 4 percent, and the last column and a third row both end at 96. Layer i = 4 falls in
        // column 1, row 1, so it lands at x = 36, y = 44 and gets layout id 5.
        const Box cell{4.0 + 32.0 * static_cast<double>(i % 3),
                       16.0 + 28.0 * static_cast<double>(i / 3), 28, 24};
        all.push_back(layout(static_cast<int>(i + 1), cell, everything[i]));
    }
    c.markers.push_back(poster("demo-complet", "112", "Affiche Complète", "Tout Korvel",
                               "Chaque contenu sur une affiche", std::move(all)));

    // The card has no title or subtitle and no layers. The explicit array() writes "layouts" as an
    // empty list, with "nb_layouts" 0, where a default value would give null.
    MarkerEntry card{"demo-carte",
                     "Carte de visite",
                     "",
                     "",
                     0.085,
                     0.055,
                     description("vcard", "113", "demo-carte", 85, 55, ordered_json::array())};
    c.markers.push_back(std::move(card));

    // The holder's description uses the same target pictures as marker 113 but has its own id,
    // 114. It is kept out of markers, so targetList names the card only once.
    c.cardHolderEmail = "elodie.dupre@example.com";
    // The whole card is the holder's contact button.
    c.cardHolderDescription = description(
        "carte", "114", "demo-carte", 85, 55,
        {layout(1, Box{0, 0, 100, 100}, vcfLayer("1201", "guid-vcf-elodie", "elodie-dupre.vcf"))});

    // The id must equal that of a layer made by gameLayer.
    const auto game = [&](const std::string& id, ordered_json config) {
        c.games.push_back(GameEntry{id, std::move(config)});
    };
    // Shared by three games; each gets its own copy, so a later change to one configuration leaves
    // the others alone.
    const ordered_json coffee =
        prize("cafe", "Un café offert", "Bravo ! Vous gagnez un café offert chez Korvel Démo.",
              "www.example.org/korvel/lots/cafe", -1);
    // The first three games differ in outcome to suit their posters: a win probability of 1.0, one
    // of 0.0, and a game that is not active and carries an error code and closing message instead
    // of prizes. The combined poster's game uses 0.5 and offers two prizes.
    game("1008", {{"win_probability", 1.0},
                  {"prizes", {coffee}},
                  {"message_gagne", "Merci ! Votre café vous attend, le bon arrive par e-mail."}});
    game("1009", {{"win_probability", 0.0},
                  {"prizes", {coffee}},
                  {"message_tirage", "Merci ! Vous participez au tirage au sort du mois."}});
    game("1010", {{"active", false},
                  {"error_code", 2},
                  {"closed_message", "Ce jeu est terminé. Merci de votre participation !"}});
    game("9008",
         {{"win_probability", 0.5},
          {"prizes",
           {prize("affiche", "Une affiche dédicacée", "Bravo ! Une affiche dédicacée est à vous.",
                  "https://www.example.org/korvel/lots/affiche", 100),
            coffee}}});
    return c;
}

// Keeps the order of the markers. "picture" is a bare file name without folder or "{base}", unlike
// the links in the descriptions. The sizes are metres, as "unit" states, so they come from the
// entry and not from the millimetres in its description.
ordered_json targetList(const Catalogue& catalogue) {
    ordered_json targets = ordered_json::array();
    for (const MarkerEntry& marker : catalogue.markers) {
        targets.push_back({{"id", marker.targetId},
                           {"name", marker.name},
                           {"picture", marker.targetId + ".png"},
                           {"width", marker.widthMetres},
                           {"height", marker.heightMetres}});
    }
    return ordered_json{{"unit", "m"}, {"targets", std::move(targets)}};
}

}  // namespace korvel::content
