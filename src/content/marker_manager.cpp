/*
 * Reads a marker's JSON description into the manager's marker. parse() takes the marker's own
 * keys, then appends one layer per announced layout; readLayer fills the geometry shared by the
 * kinds and picks a reader by the layer's format, which gets its input through LayerNodes. Strict
 * helpers throw JsonError with the key path for a missing or unreadable value, while lenient ones
 * fall back to 0, false or an absent text. An error leaves parse() at once, with the marker
 * holding what was read until then.
 */
#include "content/marker_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "content/json_document.h"
#include "content/json_error.h"
#include "content/json_node.h"
#include "content/number_text.h"
#include "engine/core/log.h"

namespace korvel {

namespace {

// The text as it goes into an error message: on one line, and not too long.
std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 40;
    std::string shown = "\"";
    // Without the cast, the bytes of a UTF-8 character would be negative where char is signed and
    // would turn into '?'.
    for (const char c : text.substr(0, kShown))
        shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return shown + (text.size() > kShown ? "...\"" : "\"");
}

int integerText(const JsonNode& node) {
    const auto text = node.text();
    if (!text)
        throw JsonError(node.path(), "missing integer");
    if (const auto value = readInteger(*text))
        return *value;
    throw JsonError(node.path(), quoted(*text) + " is not an integer");
}

bool flagFromIntegerText(const JsonNode& node) {
    // An integer other than 0 sets the flag, so "2" does too; a missing value throws instead of
    // reading as false.
    return integerText(node) != 0;
}

bool flag(const JsonNode& node, std::string_view word) {
    const auto text = node.text();
    return text && *text == word;
}

float number(const JsonNode& node) {
    const double value = node.number();
    // Converting a double beyond the float range is undefined, so 1e39 gives 0; NaN fails the
    // comparison and gives 0 too.
    return std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value) : 0.0f;
}

int integerNumber(const JsonNode& node) {
    return truncateToInt(node.number());
}

// Links to a prize are opened in the browser, which needs a scheme.
std::optional<std::string> withScheme(std::optional<std::string> link) {
    // An absent or empty link passes unchanged, so that a prize without a link does not get a bare
    // scheme.
    if (link && !link->empty() && link->find("https://") == std::string::npos &&
        link->find("http://") == std::string::npos)
        link->insert(0, "https://");
    return link;
}

}  // namespace

MarkerManager& MarkerManager::GetInstance() {
    // Made on the first call, and only once even if several threads arrive together, as the
    // language ensures for local statics.
    static MarkerManager instance;
    return instance;
}

// The strict counterpart of number(): a missing or unreadable value stops the parse instead of
// quietly placing a layer at 0.
float MarkerManager::decimal(const JsonNode& node) const {
    const auto text = node.text();
    if (!text)
        throw JsonError(node.path(), "missing decimal number");
    if (const auto value = readDecimal(*text, nfiConverter))
        return *value;
    throw JsonError(node.path(), quoted(*text) + " is not a decimal number");
}

int MarkerManager::parse(std::string_view str) {
    // Cleared before the text is parsed, so that a malformed one leaves nothing of the previous
    // marker behind.
    marker = MarkerData{};
    // The nodes below point into this document, so it must live until the last layer is read; the
    // marker gets its own copies.
    const JsonDocument document = JsonDocument::parse(str);
    const JsonNode root = document.root();
    if (!root.isObject())
        throw JsonError({}, "the description is not a JSON object");

    marker.type = root["type"].text();
    marker.id = root["id"].text();
    marker.channel = root["channel"].text();
    marker.width = number(root["target_width"]);
    marker.height = number(root["target_height"]);
    marker.target_url = root["target_url"].text();
    marker.target_thumb_url = root["target_thumb_url"].text();
    marker.target_low_lod_url = root["target_low_lod_url"].text();
    const JsonNode data = root["data"];
    // A missing count reads as 0 and gives a marker without layers, not an error. Layouts beyond
    // the count are ignored: with a count of 2, a third one is not read.
    marker.layerCount = integerNumber(data["nb_layouts"]);
    if (marker.layerCount < 0)
        throw JsonError(data["nb_layouts"].path(),
                        "negative layer count " + std::to_string(marker.layerCount));

    const JsonNode layouts = data["layouts"];
    // The count comes from outside: reserve no more than the layouts actually given.
    marker.layers.reserve(std::min<std::size_t>(marker.layerCount, layouts.size()));
    for (int i = 0; i < marker.layerCount; ++i) {
        const JsonNode layout = layouts[static_cast<std::size_t>(i)];
        integerNumber(layout["id"]);  // read, not used
        // Appended before it is filled, so that a layer failing midway stays in the list with what
        // was read of it.
        MarkerLayer& layer = marker.layers.emplace_back();
        layer.enable = true;
        // Also reached when the count exceeds the list: with a count of 3 and two layouts, the
        // error names "data/layouts[2]".
        if (layout.isNull())
            throw JsonError(layout.path(), "missing layout (\"nb_layouts\" is " +
                                               std::to_string(marker.layerCount) + ")");
        readLayer(layout, layer);
    }
    return 0;
}

// What the reader of one kind works on: two nodes of the layout and the layer to fill. It holds
// references only, so it must not be kept beyond the call readLayer makes.
struct MarkerManager::LayerNodes {
    const JsonNode& content;
    const JsonNode& file;
    MarkerLayer& layer;

    // The GUID is read again once the kind's own keys were read, as the rule of each kind says.
    void rereadGuid() const { layer.GUID = content["GUID"].text(); }
    // Nothing more is read of a layer without its content, which is logged.
    static bool empty(bool missing) {
        if (missing)
            log::warning("CONTENT VIDE");
        return missing;
    }
    // The thumbnail, then the layer's "assets" with its database id; nothing without assets.
    std::optional<JsonNode> thumbAndAssets() const {
        // Stored before the check, so a layer without assets still gets its thumbnail.
        layer.image = file["thumb"].text();
        const JsonNode assets = file["assets"];
        if (empty(assets.isNull()))
            return std::nullopt;
        layer.bddId = content["id"].text();
        return assets;
    }
};

// The table is built on the first call, and its keys view string literals, which last as long as
// the program. The match is exact, letter case included; an unlisted format gives null, and
// readLayer then reads nothing below "file".
MarkerManager::LayerReader MarkerManager::layerReader(std::string_view format) {
    static const std::unordered_map<std::string_view, LayerReader> kReaders = {
        {"Action", &MarkerManager::readLinkLayer},
        {"vcf", &MarkerManager::readLinkLayer},
        {"Image", &MarkerManager::readImageLayer},
        {"Audio", &MarkerManager::readAudioLayer},
        {"SlideShow", &MarkerManager::readSlideShowLayer},
        {"Video Kaltura", &MarkerManager::readKalturaLayer},
        {"3D Object", &MarkerManager::readObjectLayer},
        {"VideoMp4", &MarkerManager::readVideoLayer},
        {"Jeu", &MarkerManager::readGame},
    };
    const auto reader = kReaders.find(format);
    return reader == kReaders.end() ? nullptr : reader->second;
}

void MarkerManager::readLayer(const JsonNode& layout, MarkerLayer& layer) const {
    const JsonNode infos = layout["infos"];
    layer.inclinaison = decimal(infos["inclinaison"]);
    layer.elevation = decimal(infos["elevation"]);
    layer.posX = decimal(infos["positionX_percent"]) / 100.0f;
    layer.posY = decimal(infos["positionY_percent"]) / 100.0f;
    const JsonNode rotation = infos["rotation"];
    // "undefined" leaves the rotation at 0. An absent text differs from that word too, so a
    // missing rotation goes on to decimal() and throws. "30" is stored as -30.
    if (rotation.text() != "undefined")
        layer.rotation = -decimal(rotation);
    layer.width = decimal(infos["width_percent"]) / 100.0f;
    layer.height = decimal(infos["height_percent"]) / 100.0f;

    const JsonNode content = layout["content"];
    layer.type = content["type"]["format"].text();
    const auto guid = content["GUID"].text();
    // This "0" lasts only where rereadGuid() is not reached: for the Kaltura, 3D object and game
    // kinds, an unlisted format, or a reader that returns early. Elsewhere the raw text replaces
    // it, even when absent or empty.
    layer.GUID = guid && !guid->empty() ? *guid : "0";

    // Keys below "file" are read only by the kinds that use them, in the order of their rule,
    // so a layer never fails on a key its kind does not read.
    if (const LayerReader reader = layer.type ? layerReader(*layer.type) : nullptr) {
        const JsonNode file = content["file"];
        (this->*reader)({content, file, layer});
    }
}

// Serves "Action" and "vcf", which differ only in their log texts. Without a link the layer keeps
// its thumbnail but gets no database id or action.
void MarkerManager::readLinkLayer(const LayerNodes& nodes) const {
    MarkerLayer& layer = nodes.layer;
    const bool action = layer.type == "Action";
    log::info(action ? "reading Action" : "reading VCF");
    layer.image = nodes.file["thumb"].text();
    const auto link = nodes.file["action"].text();
    if (!link || link->empty()) {
        log::warning(action ? "CONTENT VIDE" : "vcf VIDE");
        return;
    }
    layer.bddId = nodes.content["id"].text();
    layer.action = link;
    nodes.rereadGuid();
}

// One of the three keys is enough to keep the layer. "thumbnail" is only tested, not stored, and
// an empty string counts as present because isNull() looks at the kind, not the text.
void MarkerManager::readImageLayer(const LayerNodes& nodes) const {
    const JsonNode& file = nodes.file;
    if (LayerNodes::empty(file["source"].isNull() && file["thumbnail"].isNull() &&
                          file["low_lod"].isNull()))
        return;
    MarkerLayer& layer = nodes.layer;
    layer.bddId = nodes.content["id"].text();
    layer.image_lod0 = file["low_lod"].text();
    layer.image = file["source"].text();
    nodes.rereadGuid();
}

void MarkerManager::readAudioLayer(const LayerNodes& nodes) const {
    MarkerLayer& layer = nodes.layer;
    const std::optional<JsonNode> found = nodes.thumbAndAssets();
    if (!found)
        return;
    const JsonNode& assets = *found;
    layer.son_source = assets["link"].text();
    // Required once there are assets: a missing "autoplay" throws.
    layer.autoplay = flagFromIntegerText(assets["autoplay"]);
    nodes.rereadGuid();
}

void MarkerManager::readSlideShowLayer(const LayerNodes& nodes) const {
    MarkerLayer& layer = nodes.layer;
    const std::optional<JsonNode> found = nodes.thumbAndAssets();
    if (!found)
        return;
    const JsonNode& assets = *found;
    // Lenient at both steps: a missing "zip1" or "link" leaves the field absent without an error.
    layer.zip1 = assets["zip1"]["link"].text();
    nodes.rereadGuid();
}

// The thumbnail lies inside the assets here, so thumbAndAssets() does not fit, and a layer without
// assets keeps its empty image. Width and height come from "file" and are required.
void MarkerManager::readKalturaLayer(const LayerNodes& nodes) const {
    const JsonNode assets = nodes.file["assets"];
    if (LayerNodes::empty(assets.isNull()))
        return;
    MarkerLayer& layer = nodes.layer;
    layer.bddId = nodes.content["id"].text();
    layer.image = assets["kaltura"]["thumb"].text();
    layer.url = assets["kaltura"]["url"].text();
    layer.videoWidth = integerText(nodes.file["width"]);
    layer.videoHeight = integerText(nodes.file["height"]);
}

void MarkerManager::readObjectLayer(const LayerNodes& nodes) const {
    MarkerLayer& layer = nodes.layer;
    const std::optional<JsonNode> found = nodes.thumbAndAssets();
    if (!found)
        return;
    const JsonNode& assets = *found;
    layer.zip1 = assets["zip1"]["link"].text();
    layer.zip2 = "";
    layer.autoplay = flagFromIntegerText(assets["autoplay"]);
    // Looks for the key itself to tell a null "zip2" from none: null makes the field absent, while
    // no key leaves the empty text set above.
    for (std::size_t k = 0; k < assets.size(); ++k) {
        if (assets.keyAt(k) == "zip2")
            layer.zip2 = assets["zip2"]["link"].text();
    }
}

// Apart from the link and the colour, the values read after the assets check are required, so a
// missing "chroma_tolerance" throws even when "isChromakey" is 0. Fields are filled in order;
// those after a failing one keep their defaults.
void MarkerManager::readVideoLayer(const LayerNodes& nodes) const {
    MarkerLayer& layer = nodes.layer;
    const std::optional<JsonNode> found = nodes.thumbAndAssets();
    if (!found)
        return;
    const JsonNode& assets = *found;
    layer.url = assets["link"].text();
    layer.videoWidth = integerText(nodes.file["width"]);
    layer.videoHeight = integerText(nodes.file["height"]);
    layer.isChromakey = flagFromIntegerText(assets["isChromakey"]);
    layer.chromaKeyColor = assets["chroma_color"].text();
    layer.chromaKeyTolerance = decimal(assets["chroma_tolerance"]);
    layer.autoplay = flagFromIntegerText(assets["autoplay"]);
    layer.loop = flagFromIntegerText(assets["loop"]);
    nodes.rereadGuid();
}

// Branches on "statut": "gagne" and "perdu" each read their own sub-object and then share the
// participant form. Another status, or none, is replaced by "erreur" and returns before the form.
// Nothing here is required, so missing keys give absent texts, false or 0.
void MarkerManager::readGame(const LayerNodes& nodes) const {
    const JsonNode& content = nodes.content;
    const JsonNode& file = nodes.file;
    MarkerLayer& layer = nodes.layer;
    const JsonNode game = content["game"];
    layer.jeu_status = game["statut"].text();
    layer.jeu_reglement = game["reglement"].text();
    layer.jeu_optin = game["optin"].text();
    layer.bddId = content["id"].text();

    if (layer.jeu_status == "gagne") {
        const JsonNode won = game["gagne"];
        layer.jeu_token = game["token"].text();
        layer.jeu_imageAGratter = file["source"].text();
        layer.jeu_id = won["id"].text();
        layer.jeu_name = won["name"].text();
        layer.jeu_reward_msg = won["reward_msg"].text();
        layer.jeu_link_of_reward = withScheme(won["link_of_reward"].text());
        layer.jeu_source_gagne = won["source"].text();
        layer.jeu_thumb = won["thumb"].text();
    } else if (layer.jeu_status == "perdu") {
        const JsonNode lost = game["perdu"];
        layer.jeu_token = game["token"].text();
        layer.jeu_imageAGratter = file["source"].text();
        layer.jeu_tirage = flag(lost["tirage"], "oui");
        layer.jeu_source_perdu = lost["source"].text();
        layer.jeu_thumb_perdu = lost["thumb"].text();
        layer.jeu_recupMailTirage = lost["recup_mail_tirage"].text();
        layer.jeu_rejouer = flag(game["rejouer"], "oui");
    } else {
        layer.jeu_status = "erreur";
        layer.jeu_CodeErreur = integerNumber(game["codeerreur"]);
        layer.jeu_strErreur = game["erreur"].text();
        layer.jeu_imageAGratter = file["source"].text();
        return;
    }

    // The participant form: which fields it asks for, and at most one extra field, named by
    // the seventh key of "data_collect".
    const JsonNode form = game["data_collect"];
    // Only the exact word "obligatoire" turns a field on. Without "data_collect" the node is
    // absent, and these flags become false without an error.
    layer.jeu_data_email = flag(form["email"], "obligatoire");
    layer.jeu_data_nom = flag(form["nom"], "obligatoire");
    layer.jeu_data_prenom = flag(form["prenom"], "obligatoire");
    layer.jeu_data_societe = flag(form["societe"], "obligatoire");
    layer.jeu_data_telephone = flag(form["telephone"], "obligatoire");
    layer.jeu_data_datenaissance = flag(form["datenaissance"], "obligatoire");
    // Position decides, not the name: after the six keys above, a seventh key "ville" sits at
    // index 6 and names the extra field. Its value is not read, and later keys are ignored.
    if (form.isObject() && form.size() >= 7) {
        layer.jeu_data_str_extrafield = form.keyAt(6);
        layer.jeu_data_extrafield = true;
    }
}

}  // namespace korvel
