/*
 * Turns the description of a marker into widgets below the augmentation root. placeContent()
 * scales the root's parent, adds the marker picture if asked, then walks the layers and picks a
 * widget template by layer type; placeNamecard() places a single card instead. A widget is
 * instantiated, given its own fields and then initialised, in that order. A game layer goes
 * through placeGame(), which also fills the participant and rules panels of the scene. A missing
 * root, template or needed panel component is reported by an exception rather than skipped.
 */
#include <algorithm>
#include <span>
#include <stdexcept>

#include "ar/animations_manager.h"
#include "ar/content_manager2.h"
#include "content/layer_statistics_type.h"
#include "content/marker_fit.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/label.h"
#include "game/grattage_script.h"
#include "game/pano_form.h"
#include "game/pano_regles.h"
#include "ocr/namecard_content.h"
#include "platform/utc_clock.h"
#include "widgets/content_widgets.h"
#include "widgets/face3d_manager.h"
#include "widgets/vcf_content.h"

namespace korvel {

namespace {

// Returns a reference in both cases: into the optional itself, or to one static empty string. The
// marker data therefore has to outlive the result, and a missing field reads the same as an empty
// one.
const std::string& text(const std::optional<std::string>& value) {
    static const std::string empty;
    return value ? *value : empty;
}

// Instantiates a widget template under the augmentation root and takes its widget behaviour of
// type W; a template without it is a scene fault and fails the placement.
template <class W>
W& instantiateWidget(World& world, const NodeTemplate& nodeTemplate, Node& parent,
                     const char* field) {
    if (!nodeTemplate)
        throw std::runtime_error(std::string("missing widget template ") + field);
    Node& node = world.instantiate(nodeTemplate, &parent);
    W* widget = node.getComponent<W>();
    // The node already exists when this fails and stays below the parent; TargetDeleted() removes
    // it with the other children of the root.
    if (!widget) {
        throw std::runtime_error(std::string("widget template ") + field +
                                 " has no widget behaviour of the expected kind");
    }
    return *widget;
}

}  // namespace

void ContentManager2::applyParentScale(std::optional<float> scale) {
    Node* parent = AugmentationObject ? AugmentationObject->parent() : nullptr;
    if (!parent)
        return;
    // The scale of the scene is saved once, before the first change. With a scene scale of 1, a
    // marker that sets 0.5 and a next one without a scale, the second gets 1 back; saving at each
    // call would give it 0.5.
    if (!sceneParentScale_)
        sceneParentScale_ = parent->transform().localScale();
    parent->transform().setLocalScale(scale ? Vector3{*scale, *scale, *scale} : *sceneParentScale_);
}

void ContentManager2::placeNamecard(const std::string& markerUID, const MarkerData& m,
                                    const NamecardLayout& layout) {
    if (!AugmentationObject)
        throw std::runtime_error("no augmentation root");
    applyParentScale(layout.parentScale);
    auto& card = instantiateWidget<NamecardContent>(world(), namecardWidget, *AugmentationObject,
                                                    "namecardWidget");
    card._tesseractDriver = _tesseractDriver;
    card.markerUID = markerUID;
    card.contentMNG = this;
    card.appName = appName;
    card.debugOCRText = debugOCRText;
    card.debugNameCard = debugNameCard;
    card.debugNameCard2 = debugNameCard2;
    card.debugNameCard3 = debugNameCard3;
    card.mPixelFormat = mPixelFormat;
    card.mAccessCameraImage = mAccessCameraImage;
    card.mFormatRegistered = mFormatRegistered;
    // The handlers hold a reference to the card, so the subscriptions go into the card's own bag
    // and not into subscriptions_, which lasts as long as the controller and could call a
    // destroyed card.
    card.markerRequests += showMarkerRequestEvt.subscribe([&card] { card.onClick_backMarkerON(); });
    card.markerRequests +=
        hideMarkerRequestEvt.subscribe([&card] { card.onClick_backMarkerOFF(); });
    card.init(markerUID, text(m.target_low_lod_url), layout.position.x, layout.position.y, 0.0f,
              layout.size.x, layout.size.y, 0.0f, true, text(m.target_url));
    findMarker.raise(text(m.id), text(m.channel));
}

void ContentManager2::placeContent(MarkerManager& mng, const std::string& markerUID,
                                   bool addMarker) {
    const MarkerData& m = mng.marker;
    if (!AugmentationObject)
        throw std::runtime_error("no augmentation root");
    Node& root = *AugmentationObject;
    const MarkerFit fit = fitMarker(m, markerUID);
    applyParentScale(fit.parentScale);
    const float sizeX = fit.sizeX;
    const float sizeY = fit.sizeY;
    if (addMarker) {
        auto& marker =
            instantiateWidget<MarkerContent>(world(), markerWidget, root, "markerWidget");
        // This is the spot the layer formula below gives for posX 0 and posY 0: x = halfX and y =
        // -halfY.
        marker.init(markerUID, text(m.target_low_lod_url), sizeX * 0.5f, -sizeY * 0.5f, 0.0f, sizeX,
                    sizeY, 0.0f, -0.05f, true, text(m.target_url));
        findMarker.raise(text(m.id), text(m.channel));
    }
    const float halfX = sizeX * 0.5f;
    const float halfY = sizeY * 0.5f;
    int counter3D = 0;
    // With 250 layers, placed is 200 and 50 are reported as left out. The minimum also keeps
    // first(placed) within the list, which a span requires.
    const std::size_t placed = std::min(m.layers.size(), kMaxPlacedLayers);
    if (placed < m.layers.size()) {
        log::warning("Marker " + markerUID + ": " + std::to_string(m.layers.size() - placed) +
                     " of its " + std::to_string(m.layers.size()) + " layers left out, " +
                     std::to_string(kMaxPlacedLayers) + " at most are placed");
    }
    for (const MarkerLayer& l : std::span(m.layers).first(placed)) {
        const std::string& type = text(l.type);
        // Raised before the type is looked at, so a layer whose type matches no branch is reported
        // too. Without a listener the type and time strings are not built at all.
        if (!addContentToMarker.empty()) {
            addContentToMarker.raise(text(l.bddId), layerStatisticsType(l),
                                     formatUtcDateTime(utcNow(world())));
        }
        // Positions are fractions of the marker size with 0.5 as the origin, and x runs against
        // posX. With sizeX 2, sizeY 1, posX 0.25 and posY 0.75, x = 1 - 0.5 = 0.5 and y = 0.75 -
        // 0.5 = 0.25. A width of 0.5 then gives w = 1.
        const float x = halfX - sizeX * l.posX;
        const float y = sizeY * l.posY - halfY;
        const float w = sizeX * l.width;
        const float h = sizeY * l.height;
        const std::string& id = text(l.bddId);
        // Holds what the layer widgets share, so the branches differ only in their own fields, the
        // two URLs and autoplay. Call it last in a branch, after the widget's fields are set.
        auto place = [&](KorvelWidget& widget, const std::string& url, bool autoplay,
                         const std::string& widgetUrl) {
            widget.init(id, url, x, y, l.rotation, w, h, l.inclinaison, l.elevation, autoplay,
                        widgetUrl);
        };
        if (type == "Image") {
            auto& widget =
                instantiateWidget<ImageContent>(world(), imageWidget, root, "imageWidget");
            place(widget, text(l.image_lod0), true, text(l.image));
        } else if (type == "Audio") {
            auto& widget = instantiateWidget<ClickAudio>(world(), audioWidget, root, "audioWidget");
            place(widget, text(l.image), l.autoplay, text(l.son_source));
        } else if (type == "VideoMp4" && l.isChromakey) {
            // Tested ahead of the plain video branch, which has the same type and would otherwise
            // take these layers too. Autoplay is passed as true here, whatever the layer says.
            auto& widget =
                instantiateWidget<ClickMeChroma>(world(), chromaKeyWidget, root, "chromaKeyWidget");
            widget.chromaColor = text(l.chromaKeyColor);
            widget.chromaTolerance = l.chromaKeyTolerance;
            widget.isLooping = l.loop;
            widget.vidWidth = l.videoWidth;
            widget.vidHeight = l.videoHeight;
            place(widget, text(l.image), true, text(l.url));
        } else if (type == "VideoMp4") {
            auto& widget = instantiateWidget<ClickVideo>(world(), videoWidget, root, "videoWidget");
            widget.isLooping = l.loop;
            widget.video_Raw = videoPlayer_RAW;
            widget.fullscreenVideoPlayer = fullscreenVideoPlayer;
            widget.vidWidth = l.videoWidth;
            widget.vidHeight = l.videoHeight;
            place(widget, text(l.image), l.autoplay, text(l.url));
        } else if (type == "3D Object") {
            auto& widget = instantiateWidget<Click3D>(world(), objectWidget, root, "objectWidget");
            // Counts 3D layers only, from 0 in each call: in the order 3D Object, Image, 3D Object
            // the IDs are 0 and 1.
            widget.ID = counter3D++;
            widget.GUID = text(l.GUID);
            Face3DManager::GetInstance().isFullscreen = false;
            place(widget, std::string{}, l.autoplay, text(l.zip1));
        } else if (type == "Action") {
            auto& widget =
                instantiateWidget<ActionContent>(world(), actionWidget, root, "actionWidget");
            place(widget, text(l.image), false, text(l.action));
        } else if (type == "vcf") {
            auto& widget = instantiateWidget<VCFContent>(world(), vcfWidget, root, "vcfWidget");
            widget.GUID = text(l.GUID);
            widget.url = text(l.action);
            widget.panelAjoutContactOK = panelAjoutContactOK;
            place(widget, text(l.image), false, text(l.action));
        } else if (type == "Jeu") {
            // The geometry lives in this loop, so placeGame() gets a callback that places the
            // widget and calls it once the game fields are filled.
            placeGame(l, markerUID, [&](GrattageScript& widget, const std::string& widgetUrl) {
                place(widget, text(l.jeu_imageAGratter), true, widgetUrl);
            });
        }
    }
    // The number is that of the layers gone through, not of widgets: a layer whose type matched no
    // branch is included.
    log::info("Content placed on marker " + markerUID + ": " + std::to_string(placed) +
              (placed == 1 ? " layer" : " layers"));
}

void ContentManager2::placeGame(
    const MarkerLayer& l, const std::string& markerUID,
    const std::function<void(GrattageScript&, const std::string&)>& init) {
    // AugmentationObject is used unchecked here; placeContent(), which calls this, has already
    // thrown if it is unset.
    auto& widget =
        instantiateWidget<GrattageScript>(world(), jeuWidget, *AugmentationObject, "jeuWidget");
    widget.emailPanel = emailPanel;
    widget.emailPanel_mail = emailPanel_mail;
    widget.emailPanel_text = emailPanel_text;
    widget.emailPanel_button = emailPanel_button;
    widget.markerUID = markerUID;
    widget.appName = appName;
    widget.rejouer = l.jeu_rejouer;
    widget.reglement = text(l.jeu_reglement);
    widget.status = text(l.jeu_status);
    widget.id = text(l.jeu_id);
    widget.nameJeu = text(l.jeu_name);
    widget.optin = text(l.jeu_optin);
    widget.link_of_reward = text(l.jeu_link_of_reward);
    widget.token = text(l.jeu_token);
    widget.recup_mail_tirage = text(l.jeu_recupMailTirage);
    widget.tirage_au_sort = l.jeu_tirage;
    widget.UpdateScratingZoneOn(AnimationsManager::animation2DFinished);
    widget.UpdateScratingZoneOn(AnimationsManager::animation3DFinished);

    // The form belongs to a scene panel and not to the widget, so its fields are written even when
    // false or empty; a value from an earlier game would otherwise remain. It is filled and
    // initialised for an error status as well.
    PanoForm* form = pano_data ? pano_data->getComponent<PanoForm>() : nullptr;
    if (!form)
        throw std::runtime_error("pano_data has no participant form");
    form->display_email = l.jeu_data_email;
    form->display_nom = l.jeu_data_nom;
    form->display_prenom = l.jeu_data_prenom;
    form->display_societe = l.jeu_data_societe;
    form->display_telephone = l.jeu_data_telephone;
    form->display_datenaissance = l.jeu_data_datenaissance;
    form->display_extra = l.jeu_data_extrafield;
    form->extraStr = text(l.jeu_data_str_extrafield);
    form->token = text(l.jeu_token);
    form->markerUID = markerUID;
    form->appName = appName;
    form->link_of_reward = text(l.jeu_link_of_reward);
    form->panoError = pano_error;
    form->panoGagne = pano_gagne;
    form->init();

    const std::string& status = text(l.jeu_status);
    // Any other status, a missing one included, takes the error branch, which does not need
    // pano_regles.
    if (status == "gagne" || status == "perdu") {
        const bool won = status == "gagne";
        widget.isError = false;
        // For "perdu" the message comes from jeu_recupMailTirage and the widget URL from
        // jeu_source_perdu; for "gagne" they come from jeu_reward_msg and jeu_source_gagne.
        widget.reward_msg = won ? text(l.jeu_reward_msg) : text(l.jeu_recupMailTirage);
        widget.pano_regles = pano_regles;
        PanoRegles* rules = pano_regles ? pano_regles->getComponent<PanoRegles>() : nullptr;
        if (!rules)
            throw std::runtime_error("pano_regles has no rules panel");
        rules->isGagne = won;
        rules->nextPanel = pano_data;
        rules->URL_Regles = widget.reglement;
        if (rules->textOptIn)
            rules->textOptIn->setText(widget.optin);
        rules->init();
        widget.reussite = won;
        init(widget, won ? text(l.jeu_source_gagne) : text(l.jeu_source_perdu));
    } else {
        widget.isError = true;
        widget.pano_error = pano_error;
        widget.errorMessage = "Error : " + text(l.jeu_strErreur);
        init(widget, text(l.jeu_imageAGratter));
    }
}

}  // namespace korvel
