/*
 * Places marker data straight into the scene and checks geometry, parent scale, limits, statistics
 * events and the fields handed to each kind of widget. The place helper fills the MarkerManager
 * singleton and calls placeContent, so no content request or JSON is involved. Results are read
 * from three sides: the recorded init calls, the widgets in the scene and the static events. A
 * placement lasts until TargetDeleted or OnCancel, so tests that place several markers close one
 * and step before the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ar/ar_test_scene.h"
#include "content/marker_manager.h"
#include "engine/ui/toggle.h"
#include "game/grattage_script.h"
#include "game/pano_form.h"
#include "game/pano_regles.h"
#include "platform/utc_clock.h"
#include "widgets/content_widgets.h"
#include "widgets/face3d_manager.h"
#include "widgets/vcf_content.h"

namespace korvel::testing {
namespace {

// Positions and sizes are fractions of the marker, and the defaults cover it completely. The two
// picture addresses are derived from the id, so a test can tell which picture went to which
// widget.
MarkerLayer layer(std::string type, std::string id, float posX = 0, float posY = 0, float width = 1,
                  float height = 1) {
    MarkerLayer l;
    l.type = std::move(type);
    l.bddId = std::move(id);
    l.posX = posX;
    l.posY = posY;
    l.width = width;
    l.height = height;
    // Read from l.bddId, because the parameter has been moved from.
    l.image = "http://127.0.0.1:1/" + *l.bddId + "-image.png";
    l.image_lod0 = "http://127.0.0.1:1/" + *l.bddId + "-low.png";
    return l;
}

// Records the placement's statistics events in order.
struct PlacementEvents {
    // Both callbacks write into one list, which keeps the order between the marker event and the
    // layer events. They hold this pointer, so the recorder must not be copied or moved.
    PlacementEvents() {
        bag += ContentManager2::findMarker.subscribe(
            [this](const std::string& id, const std::string& channel) {
                log.push_back("find " + id + " " + channel);
            });
        bag += ContentManager2::addContentToMarker.subscribe(
            [this](const std::string& id, const std::string& type, const std::string& date) {
                log.push_back("content " + id + " " + type + " " + date);
            });
    }
    std::vector<std::string> log;
    SubscriptionBag bag;
};

class Placement : public ::testing::Test {
  protected:
    Placement() {
        // Replaces the time source before any placement, so the dates in the events are fixed and
        // can be compared as text.
        scene.w->setService<UtcClock>(&clock);
        clock.set(*parseUtcDateTime("2026-12-23 10:11:12"));
    }
    // Replaces the shared marker data on each call; the id t-7 passed below is the one recognised,
    // while m-7 is the one in the description.
    void place(float width, float height, std::vector<MarkerLayer> layers, bool addMarker = true) {
        MarkerManager& mng = MarkerManager::GetInstance();
        // Starts from default data, so no field of an earlier placement remains in the singleton.
        mng.marker = MarkerData{};
        mng.marker.id = "m-7";
        mng.marker.channel = "flyer";
        mng.marker.width = width;
        mng.marker.height = height;
        mng.marker.target_url = "http://127.0.0.1:1/marker.png";
        mng.marker.target_low_lod_url = "http://127.0.0.1:1/marker-low.png";
        // Must come before the move in the next statement, after which the size of layers can no
        // longer be relied on.
        mng.marker.layerCount = static_cast<int>(layers.size());
        mng.marker.layers = std::move(layers);
        scene.manager->placeContent(mng, "t-7", addMarker);
    }
    // Returns the first recorded call with this id. A test that reuses an id for a later placement
    // has to clear initCalls() before it, or it will read the old values.
    const InitCall& call(const std::string& bddid) {
        for (const InitCall& c : initCalls())
            if (c.bddid == bddid)
                return c;
        ADD_FAILURE() << "no init for " << bddid;
        // Static, so the returned reference stays valid after the function ends and the test can
        // go on to report its other checks.
        static InitCall none{};
        return none;
    }
    // Gives nullptr both when no widget has the id and when the widget found is of another type.
    template <class W>
    W* widget(const std::string& bddid) {
        for (KorvelWidget* w : scene.widgets())
            if (w->bddid == bddid)
                return dynamic_cast<W*>(w);
        return nullptr;
    }

    ArTestScene scene;
    ManualUtcClock clock;
};

TEST_F(Placement, LandscapeMarkerGeometry) {
    PlacementEvents events;
    // The longer side becomes 1, so 2 x 1 turns into 1 x 0.5. The expected values fit x = (0.5 -
    // posX) * width and y = (posY - 0.5) * height. For the small layer that gives 0 and 0, with a
    // size of 0.2 * 1 by 0.4 * 0.5.
    place(2, 1, {layer("Image", "full"), layer("Image", "small", 0.5f, 0.5f, 0.2f, 0.4f)});

    const InitCall& marker = initCalls().at(0);
    EXPECT_EQ(marker.kind, "marker");
    EXPECT_EQ(marker.bddid, "t-7");
    EXPECT_EQ(marker.url, "http://127.0.0.1:1/marker-low.png");
    EXPECT_EQ(marker.widgetUrl, "http://127.0.0.1:1/marker.png");
    EXPECT_FLOAT_EQ(marker.posX, 0.5f);
    EXPECT_FLOAT_EQ(marker.posY, -0.25f);
    EXPECT_FLOAT_EQ(marker.sizeX, 1.0f);
    EXPECT_FLOAT_EQ(marker.sizeY, 0.5f);
    EXPECT_FLOAT_EQ(marker.elevation, -0.05f);
    EXPECT_TRUE(marker.autoplay);

    struct Expected {
        const char* id;
        float x, y, w, h;
    };
    for (const Expected& e :
         {Expected{"full", 0.5f, -0.25f, 1.0f, 0.5f}, Expected{"small", 0.0f, 0.0f, 0.2f, 0.2f}}) {
        SCOPED_TRACE(e.id);
        const InitCall& c = call(e.id);
        EXPECT_NEAR(c.posX, e.x, 1e-6);
        EXPECT_NEAR(c.posY, e.y, 1e-6);
        EXPECT_NEAR(c.sizeX, e.w, 1e-6);
        EXPECT_NEAR(c.sizeY, e.h, 1e-6);
        // The widget's node stands at its place over the marker.
        const Vector3 p = widget<KorvelWidget>(e.id)->transform().localPosition();
        EXPECT_NEAR(p.x, e.x, 1e-6);
        EXPECT_NEAR(p.z, e.y, 1e-6);
    }
    EXPECT_EQ(scene.imageTarget->transform().localScale().x, 32.0f);
    // The marker event comes first and the layers follow in the order of the description.
    const std::vector<std::string> expected = {"find m-7 flyer",
                                               "content full Image 2026-12-23 10:11:12",
                                               "content small Image 2026-12-23 10:11:12"};
    EXPECT_EQ(events.log, expected);
}

TEST_F(Placement, PortraitMarkerScalesTheAugmentationParent) {
    // Here the height is the longer side, so the marker becomes 0.5 x 1 and the full layer has its
    // centre at 0.25 and -0.5. The parent grows by height / width to make up for it: 32 * 2 = 64.
    place(1, 2, {layer("Image", "full")});
    EXPECT_FLOAT_EQ(scene.imageTarget->transform().localScale().x, 64.0f);
    EXPECT_FLOAT_EQ(scene.imageTarget->transform().localScale().z, 64.0f);
    const InitCall& c = call("full");
    EXPECT_FLOAT_EQ(c.posX, 0.25f);
    EXPECT_FLOAT_EQ(c.posY, -0.5f);
    EXPECT_FLOAT_EQ(c.sizeX, 0.5f);
    EXPECT_FLOAT_EQ(c.sizeY, 1.0f);
}

TEST_F(Placement, EachMarkerGetsItsOwnParentScaleInOneSession) {
    struct Step {
        float width, height, scale;
    };
    // Portrait, landscape, square, portrait: the scene's own scale comes back for every marker
    // that is not higher than wide.
    for (const Step& step : {Step{1, 2, 64}, Step{2, 1, 32}, Step{3, 3, 32}, Step{1, 4, 128}}) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        place(step.width, step.height, {layer("Image", "full")});
        const Vector3 scale = scene.imageTarget->transform().localScale();
        EXPECT_FLOAT_EQ(scale.x, step.scale);
        EXPECT_FLOAT_EQ(scale.y, step.scale);
        EXPECT_FLOAT_EQ(scale.z, step.scale);
        // The old marker must be gone before the next placement, and the step lets its removal
        // take effect.
        scene.manager->TargetDeleted();
        scene.w.step();
    }
}

bool finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every transform below the image target, world matrices included, holds finite numbers.
bool finiteBelow(const Node& node) {
    // Checks the node itself before going down to its children, and stops at the first value that
    // is not finite. World values are included because a bad parent scale shows up there even when
    // the local numbers are fine.
    const Transform& t = node.transform();
    if (!finite(t.localPosition()) || !finite(t.localScale()) || !finite(t.position()) ||
        !finite(t.lossyScale()))
        return false;
    for (const auto& child : node.children())
        if (!finiteBelow(*child))
            return false;
    return true;
}

TEST_F(Placement, AMarkerWithoutAUsableSizeIsPlacedAsASquareAndLeavesNoTrace) {
    // Covers zero and negative sides, values that are not finite, and a last pair whose parts are
    // fine on their own. Its ratio of 1e60 is beyond the range of a float.
    const std::vector<std::pair<float, float>> badSizes = {
        {0, 200},
        {400, 0},
        {0, 0},
        {-400, 200},
        {400, -200},
        {std::numeric_limits<float>::quiet_NaN(), 200},
        {std::numeric_limits<float>::infinity(), 1},
        {1e-30f, 1e30f}};
    for (const auto& [width, height] : badSizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // The ids full and after come back in each round, so call() would otherwise return the
        // records of the round before.
        initCalls().clear();
        scene.w.log().clear();
        // A portrait marker first, which leaves the parent at 64. The 32 expected later proves
        // that the bad marker does not take over that scale.
        place(1, 2, {layer("Image", "before")});
        scene.manager->TargetDeleted();
        scene.w.step();
        // On a square the layer's numbers stay as they are: x is 0.5 - 0.25 = 0.25 and y is 0.25 -
        // 0.5 = -0.25.
        place(width, height, {layer("Image", "full", 0.25f, 0.25f, 0.5f, 0.5f)});
        EXPECT_TRUE(scene.w.log().contains(log::Level::Warning, "Marker t-7 has no usable size"))
            << scene.w.log().text();
        const InitCall& c = call("full");
        EXPECT_FLOAT_EQ(c.posX, 0.25f);
        EXPECT_FLOAT_EQ(c.posY, -0.25f);
        EXPECT_FLOAT_EQ(c.sizeX, 0.5f);
        EXPECT_FLOAT_EQ(c.sizeY, 0.5f);
        EXPECT_FLOAT_EQ(scene.imageTarget->transform().localScale().x, 32.0f);
        // World matrices are looked at after a few frames, so that the animations and updates have
        // worked with the new scale as well.
        scene.w.step(3);
        EXPECT_TRUE(finiteBelow(*scene.imageTarget));
        scene.manager->TargetDeleted();
        scene.w.step();

        // The next marker is placed as its own size says.
        place(2, 1, {layer("Image", "after")});
        EXPECT_FLOAT_EQ(call("after").sizeY, 0.5f);
        scene.w.step(3);
        EXPECT_TRUE(finiteBelow(*scene.imageTarget));
        scene.manager->TargetDeleted();
        scene.w.step();
    }
}

TEST_F(Placement, AtMostTwoHundredLayersArePlaced) {
    PlacementEvents events;
    std::vector<MarkerLayer> layers;
    // The ids carry the index, so the last widget shows which layers were kept and not just how
    // many.
    for (int i = 0; i < 260; ++i)
        layers.push_back(layer("Action", "a" + std::to_string(i)));
    place(2, 1, std::move(layers));
    // The marker picture and the first 200 layers.
    EXPECT_EQ(scene.widgets().size(), 201u);
    // One marker event and 200 layer events: the layers left out are not reported either.
    EXPECT_EQ(events.log.size(), 201u);
    EXPECT_EQ(scene.widgets().back()->bddid, "a199");
    EXPECT_TRUE(scene.w.log().contains(
        log::Level::Warning, "Marker t-7: 60 of its 260 layers left out, 200 at most are placed"))
        << scene.w.log().text();
}

TEST_F(Placement, ModelWidgetsAreCountedAndOtherTypesGetNoNode) {
    PlacementEvents events;
    // Set beforehand so that the placement has something to reset; the flag belongs to a singleton
    // and outlives a single marker.
    Face3DManager::GetInstance().isFullscreen = true;
    place(2, 1,
          {layer("3D Object", "a"), layer("Image", "b"), layer("SlideShow", "c"),
           layer("3D Object", "d"), layer("Video Kaltura", "e")},
          false);
    EXPECT_EQ(widget<Click3D>("a")->ID, 0);
    // The number counts models and not layers: d is the fourth layer but the second model.
    EXPECT_EQ(widget<Click3D>("d")->ID, 1);
    EXPECT_FALSE(Face3DManager::GetInstance().isFullscreen);
    EXPECT_EQ(widget<KorvelWidget>("c"), nullptr);
    EXPECT_EQ(widget<KorvelWidget>("e"), nullptr);
    // No marker picture without addMarker, and every layer is reported.
    EXPECT_EQ(scene.widgets().size(), 3u);
    ASSERT_EQ(events.log.size(), 5u);
    EXPECT_EQ(events.log[2], "content c SlideShow 2026-12-23 10:11:12");
    for (const std::string& line : events.log)
        EXPECT_NE(line.rfind("find", 0), 0u) << line;
}

TEST_F(Placement, EachTypeGetsItsUrlsAndFields) {
    // Has to exist before the placement, which hands it on to the vcf widget.
    scene.manager->panelAjoutContactOK = scene.w->createNode("confirmation");
    MarkerLayer audio = layer("Audio", "audio");
    audio.son_source = "http://127.0.0.1:1/sound.mp3";
    audio.autoplay = true;
    MarkerLayer chroma = layer("VideoMp4", "chroma");
    // The flag turns a video layer into the chroma widget; the layer type itself stays VideoMp4.
    chroma.isChromakey = true;
    chroma.url = "http://127.0.0.1:1/green.mp4";
    chroma.chromaKeyColor = "#00ff00";
    chroma.chromaKeyTolerance = 0.25f;
    chroma.loop = true;
    chroma.videoWidth = 640;
    chroma.videoHeight = 360;
    MarkerLayer video = layer("VideoMp4", "video");
    video.url = "http://127.0.0.1:1/clip.mp4";
    video.autoplay = false;
    video.videoWidth = 320;
    video.videoHeight = 240;
    MarkerLayer model = layer("3D Object", "model");
    model.zip1 = "http://127.0.0.1:1/model.fbx";
    model.GUID = "g-3d";
    model.autoplay = true;
    MarkerLayer action = layer("Action", "action");
    action.action = "https://example.org/";
    MarkerLayer vcf = layer("vcf", "vcf");
    vcf.action = "http://127.0.0.1:1/card.vcf";
    vcf.GUID = "g-vcf";
    PlacementEvents events;
    place(2, 1, {layer("Image", "image"), audio, chroma, video, model, action, vcf});

    struct Expected {
        const char* id;
        const char* kind;
        std::string url;
        bool autoplay;
        std::string widgetUrl;
    };
    const std::string base = "http://127.0.0.1:1/";
    // What configuring the panels shows: the rules' toggles reset, the form's hidden groups.
    auto& rules = *scene.manager->pano_regles->getComponent<PanoRegles>();
    rules.agreeToRules =
        scene.manager->pano_regles->createChild("agreeToRules").addComponent<Toggle>();
    auto& form = *scene.manager->pano_data->getComponent<PanoForm>();
    form.go_prenom = scene.manager->pano_data->createChild("go_prenom");
    // The image layer previews its low version and passes the full picture on as the widget's
    // address. The audio, video, action and vcf layers preview the full picture and pass on their
    // own target.
    for (const Expected& e : {
             Expected{"image", "Image", base + "image-low.png", true, base + "image-image.png"},
             Expected{"audio", "Audio", base + "audio-image.png", true, base + "sound.mp3"},
             Expected{"chroma", "Chroma", base + "chroma-image.png", true, base + "green.mp4"},
             Expected{"video", "VideoMp4", base + "video-image.png", false, base + "clip.mp4"},
             Expected{"model", "3D Object", "", true, base + "model.fbx"},
             Expected{"action", "Action", base + "action-image.png", false, "https://example.org/"},
             Expected{"vcf", "vcf", base + "vcf-image.png", false, base + "card.vcf"},
         }) {
        SCOPED_TRACE(e.id);
        const InitCall& c = call(e.id);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.url, e.url);
        EXPECT_EQ(c.autoplay, e.autoplay);
        EXPECT_EQ(c.widgetUrl, e.widgetUrl);
    }
    auto* chromaWidget = widget<ClickMeChroma>("chroma");
    EXPECT_EQ(chromaWidget->chromaColor, "#00ff00");
    EXPECT_FLOAT_EQ(chromaWidget->chromaTolerance, 0.25f);
    EXPECT_TRUE(chromaWidget->isLooping);
    EXPECT_EQ(chromaWidget->vidWidth, 640);
    EXPECT_EQ(chromaWidget->vidHeight, 360);
    auto* videoWidget = widget<ClickVideo>("video");
    EXPECT_FALSE(videoWidget->isLooping);
    EXPECT_EQ(videoWidget->vidWidth, 320);
    EXPECT_EQ(widget<Click3D>("model")->GUID, "g-3d");
    auto* vcfWidget = widget<VCFContent>("vcf");
    EXPECT_EQ(vcfWidget->GUID, "g-vcf");
    EXPECT_EQ(vcfWidget->url, base + "card.vcf");
    // Compared by address, as the widget must use the manager's panel itself and not a copy.
    EXPECT_EQ(vcfWidget->panelAjoutContactOK.get(), scene.manager->panelAjoutContactOK.get());
    // Index 3 follows the marker, image and audio events. A chroma video is reported with an extra
    // word after its type.
    EXPECT_EQ(events.log[3], "content chroma VideoMp4 Chromakey 2026-12-23 10:11:12");
}

TEST_F(Placement, MissingTemplateFailsThePlacementAndKeepsWhatWasPlaced) {
    // An empty template reference makes the second layer fail. The first one is already placed by
    // then and stays, and the third is not reached.
    scene.manager->audioWidget = {};
    EXPECT_THROW(place(2, 1, {layer("Image", "a"), layer("Audio", "b"), layer("Image", "c")}),
                 std::exception);
    EXPECT_NE(widget<KorvelWidget>("a"), nullptr);
    EXPECT_EQ(widget<KorvelWidget>("c"), nullptr);
}

// The status is part of the id, so the three cases do not share one. Replay and prize draw are
// switched on for the lost game alone, which lets the test see that they follow the layer.
MarkerLayer gameLayer(const std::string& status) {
    MarkerLayer l = layer("Jeu", "game-" + status);
    l.jeu_status = status;
    l.jeu_imageAGratter = "http://127.0.0.1:1/scratch.png";
    l.jeu_source_gagne = "http://127.0.0.1:1/won.png";
    l.jeu_source_perdu = "http://127.0.0.1:1/lost.png";
    l.jeu_reglement = "https://example.org/rules";
    l.jeu_optin = "J'accepte";
    l.jeu_token = "tok-1";
    l.jeu_id = "42";
    l.jeu_name = "Grand jeu";
    l.jeu_reward_msg = "Bravo !";
    l.jeu_recupMailTirage = "Tirage au sort";
    l.jeu_link_of_reward = "https://shop.example.org/prize";
    l.jeu_strErreur = "plus de lots";
    l.jeu_rejouer = status == "perdu";
    l.jeu_tirage = status == "perdu";
    // First name is left unset on purpose, so the form has one group to hide beside those it
    // shows.
    l.jeu_data_email = true;
    l.jeu_data_nom = true;
    l.jeu_data_extrafield = true;
    l.jeu_data_str_extrafield = "Ville";
    return l;
}

// The rules and form panels belong to the manager and are reused by every game, so each case has
// to overwrite what the one before left there.
TEST_F(Placement, GameLayerWiresTheWidgetAndTheSharedPanels) {
    struct Case {
        std::string status;
        bool error;
        std::string widgetUrl;
        std::string reward;
    };
    const std::string base = "http://127.0.0.1:1/";
    // What configuring the panels shows: the rules' toggles reset, the form's hidden groups.
    auto& rules = *scene.manager->pano_regles->getComponent<PanoRegles>();
    rules.agreeToRules =
        scene.manager->pano_regles->createChild("agreeToRules").addComponent<Toggle>();
    auto& form = *scene.manager->pano_data->getComponent<PanoForm>();
    form.go_prenom = scene.manager->pano_data->createChild("go_prenom");
    // The scratch picture always covers the widget, and the status picks what lies beneath: the
    // won picture, the lost one, or the scratch picture again for an error. A win shows the reward
    // message and a loss the text of the prize draw.
    for (const Case& c : {Case{"gagne", false, base + "won.png", "Bravo !"},
                          Case{"perdu", false, base + "lost.png", "Tirage au sort"},
                          Case{"erreur", true, base + "scratch.png", ""}}) {
        SCOPED_TRACE(c.status);
        initCalls().clear();
        // Both are switched to the opposite of what a configured panel shows, so a change can be
        // seen in each round.
        rules.agreeToRules->setIsOn(true);
        form.go_prenom->setActive(true);
        place(2, 1, {gameLayer(c.status)}, false);
        const std::string id = "game-" + c.status;
        auto* game = widget<GrattageScript>(id);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->markerUID, "t-7");
        EXPECT_EQ(game->appName, "demo");
        EXPECT_EQ(game->token, "tok-1");
        EXPECT_EQ(game->reglement, "https://example.org/rules");
        EXPECT_EQ(game->rejouer, c.status == "perdu");
        EXPECT_EQ(game->tirage_au_sort, c.status == "perdu");
        // Compared by address, so the widget must share the manager's panel.
        EXPECT_EQ(game->emailPanel.get(), scene.manager->emailPanel.get());
        EXPECT_EQ(game->isError, c.error);
        EXPECT_EQ(call(id).url, base + "scratch.png");
        EXPECT_EQ(call(id).widgetUrl, c.widgetUrl);
        EXPECT_TRUE(call(id).autoplay);

        EXPECT_FALSE(form.go_prenom->activeSelf());
        EXPECT_TRUE(form.display_email);
        EXPECT_TRUE(form.display_nom);
        EXPECT_FALSE(form.display_prenom);
        EXPECT_TRUE(form.display_extra);
        EXPECT_EQ(form.extraStr, "Ville");
        EXPECT_EQ(form.token, "tok-1");
        EXPECT_EQ(form.panoError.get(), scene.manager->pano_error.get());
        EXPECT_EQ(form.panoGagne.get(), scene.manager->pano_gagne.get());
        // In the error case the rules panel is left alone, so its toggle keeps the value set
        // above. A won or lost game configures the panel and resets the toggle.
        if (c.error) {
            EXPECT_EQ(game->errorMessage, "Error : plus de lots");
            EXPECT_EQ(game->pano_error.get(), scene.manager->pano_error.get());
            EXPECT_TRUE(rules.agreeToRules->isOn());
        } else {
            EXPECT_EQ(game->reussite, c.status == "gagne");
            EXPECT_EQ(game->reward_msg, c.reward);
            EXPECT_FALSE(rules.agreeToRules->isOn());
            EXPECT_EQ(rules.isGagne, c.status == "gagne");
            EXPECT_EQ(rules.nextPanel.get(), scene.manager->pano_data.get());
            EXPECT_EQ(rules.URL_Regles, "https://example.org/rules");
        }
        // Closes the game before the next case, so its widget does not remain in the scene beside
        // the new one.
        scene.manager->OnCancel();
        scene.w.step();
    }
}

}  // namespace
}  // namespace korvel::testing
