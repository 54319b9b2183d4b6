/*
 * Assembles a small AR scene around ContentManager2 and gives tests the steps to drive it. The
 * constructor registers the services, builds the nodes, fills the references between components
 * and runs one frame. A test then usually calls serveMarker, recognise, waitForContent and
 * waitForPreviews in that order. Results come back in two ways: the static events of
 * ContentManager2 set contentHandled_, and the recording widgets append to the list behind
 * initCalls(), which is shared by the whole process.
 */
#include "ar/ar_test_scene.h"

#include "engine/physics/box_collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/texture2d.h"
#include "game/grattage_script.h"
#include "game/pano_form.h"
#include "game/pano_regles.h"
#include "ocr/namecard_content.h"
#include "widgets/content_widgets.h"
#include "widgets/input_manager_widget.h"
#include "widgets/vcf_content.h"

namespace korvel::testing {

namespace {

// A widget template as the screen builds them: the widget behaviour on the root, a container
// with the tap collider and the preview plane, and a hidden error indicator.
template <class W>
NodeTemplate widgetTemplate(std::string name, std::string kind,
                            std::shared_ptr<Texture2D> placeholder) {
    // The build function captures the kind and the placeholder by value because it runs after this
    // function has returned. All widgets built from the templates share the one placeholder
    // texture.
    return {name, [kind, placeholder](Node& root) {
                auto& widget = root.addComponent<Recording<W>>();
                // Set as soon as the widget exists, so that its entry in initCalls() tells which
                // template it came from.
                widget.kind = kind;
                Node& container = root.createChild("container");
                auto& collider = container.addComponent<BoxCollider>();
                Node& plane = container.createChild("imagePlane");
                plane.addComponent<MeshFilter>(Mesh::createQuad());
                // Each widget gets a material of its own: waitForPreviews looks at the main
                // texture of each one, and with a shared material the first preview would count
                // for all.
                auto& renderer =
                    plane.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Texture"));
                Node& error = root.createChild("errorOccurFlag");
                widget.widgetContainer = container;
                widget.imagePlane = renderer;
                widget.elementCollider = collider;
                widget.errorOccurFlag = error;
                widget.noImageTexture = placeholder;
            }};
}

}  // namespace

// One list for the process, created on first use. The scene clears it when it is built and when it
// is destroyed, so constructing a second scene while another is alive wipes the entries of the
// first.
std::vector<InitCall>& initCalls() {
    static std::vector<InitCall> calls;
    return calls;
}

// The initialisers rely on the order of the members in the header: http needs w and codec, and
// contentServer needs server, so those have to be declared earlier.
ArTestScene::ArTestScene()
    : http(std::make_unique<CurlHttpClient>(w->mainThreadQueue(), codec)),
      contentServer{server.baseUrl()} {
    initCalls().clear();
    auto placeholder = std::make_shared<Texture2D>(2, 2);
    // The world receives plain pointers to members of this scene, which keeps ownership. They are
    // registered before the first component is added.
    w->setService<ArPlatform>(&ar);
    w->setService<HttpClient>(http.get());
    w->setService<ContentServer>(&contentServer);
    w->setService<Device>(&device);

    arCamera = &w->createNode("ARCamera");
    arCamera->tag = "MainCamera";
    arCamera->addComponent<Camera>();
    Node& scan = arCamera->createChild("ScanLine");
    scan.addComponent<MeshFilter>(Mesh::createQuad());
    scanLineRenderer =
        &scan.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Transparent"));
    scanLine = &scan.addComponent<ScanLine>();

    imageTarget = &w->createNode("ImageTarget");
    imageTarget->transform().setLocalScale({32, 32, 32});
    handler = &imageTarget->addComponent<CloudTrackableEventHandler>();
    // Widgets are looked for directly under this node, see widgets().
    augmentation = &imageTarget->createChild("AugmentationObject");
    arCamera->addComponent<ArSession>().imageTarget = *imageTarget;

    Node& controller = w->createNode("ContentManager");
    manager = &controller.addComponent<ContentManager2>();
    cloud = &controller.addComponent<CloudContentManager>();
    animations = &controller.addComponent<AnimationsManager>();
    controller.addComponent<InputManagerWidget>();
    cloud->contentManager = *manager;
    // Has to equal the application segment in contentTarget, otherwise the manager would ask for a
    // path for which serveMarker has set no response.
    manager->appName = "demo";
    manager->arCamera = *arCamera->getComponent<Camera>();
    manager->AugmentationObject = *augmentation;
    manager->scanLine = *scanLine;
    manager->animationsMng = *animations;
    animations->contentManager = *manager;
    animations->mAugmentationObject = *augmentation;
    Node& overlay = arCamera->createChild("OverlayPosition");
    overlay.transform().setLocalPosition({0, 0, 40});
    animations->OverlayPosition = overlay;

    Node& fullscreen = w->createNode("CameraOBJContainer");
    fullscreenObjects = &fullscreen.createChild("FS_OBJ_container");
    manager->CameraOBJContainer = fullscreen;
    manager->FS_OBJ_container = *fullscreenObjects;

    control("cancelButton", manager->cancelButton);
    control("reframeButton", manager->reframeButton);
    control("AROptions", manager->AROptions);
    control("backMarkerON", manager->backMarkerON);
    control("backMarkerOFF", manager->backMarkerOFF);
    control("playPauseAnimFs", manager->playPauseAnimFs);
    control("panelAjoutContactOK", manager->panelAjoutContactOK);
    control("emailPanel", manager->emailPanel);
    // control returns the new node, so the panels that need a real component get it in the same
    // statement; the other controls stay bare nodes.
    control("pano_regles", manager->pano_regles).addComponent<PanoRegles>();
    control("pano_data", manager->pano_data).addComponent<PanoForm>();
    control("pano_error", manager->pano_error);
    control("pano_gagne", manager->pano_gagne);
    // Must follow the control call for reframeButton, which is what fills the field copied here.
    animations->reFrameButton = manager->reframeButton;

    // The second argument is the label recorded in InitCall::kind, not the node name: an init from
    // the videoWidget template is listed as "VideoMp4".
    manager->markerWidget = widgetTemplate<MarkerContent>("markerWidget", "marker", placeholder);
    manager->imageWidget = widgetTemplate<ImageContent>("imageWidget", "Image", placeholder);
    manager->audioWidget = widgetTemplate<ClickAudio>("audioWidget", "Audio", placeholder);
    manager->videoWidget = widgetTemplate<ClickVideo>("videoWidget", "VideoMp4", placeholder);
    manager->chromaKeyWidget =
        widgetTemplate<ClickMeChroma>("chromaKeyWidget", "Chroma", placeholder);
    manager->objectWidget = widgetTemplate<Click3D>("objectWidget", "3D Object", placeholder);
    manager->actionWidget = widgetTemplate<ActionContent>("actionWidget", "Action", placeholder);
    manager->vcfWidget = widgetTemplate<VCFContent>("vcfWidget", "vcf", placeholder);
    manager->jeuWidget = widgetTemplate<GrattageScript>("jeuWidget", "Jeu", placeholder);
    manager->namecardWidget =
        widgetTemplate<NamecardContent>("namecardWidget", "namecard", placeholder);

    // Either event ends the wait in waitForContent, so a marker that is closed counts as handled
    // just like one that is found.
    subscriptions_ += ContentManager2::findMarker.subscribe(
        [this](const std::string&, const std::string&) { contentHandled_ = true; });
    subscriptions_ +=
        ContentManager2::closeMarker.subscribe([this](bool) { contentHandled_ = true; });
    // The first frame runs only now, when all references are in place.
    w.step();
}

// The events are static and the subscribed lambdas hold this, so they are dropped before any
// member of the scene is torn down.
ArTestScene::~ArTestScene() {
    subscriptions_.clear();
    initCalls().clear();
}

Node& ArTestScene::control(const char* name, Ref<Node>& field) {
    Node& node = w->createNode(name);
    field = node;
    return node;
}

// For the target "t1" this gives "/index.php?/WSC/get_content/t1/demo/device-42/".
std::string ArTestScene::contentTarget(const std::string& targetId) const {
    return "/index.php?/WSC/get_content/" + targetId + "/demo/device-42/";
}

void ArTestScene::serveMarker(const std::string& targetId, const std::string& json, int status) {
    server.setResponse("GET", contentTarget(targetId),
                       CannedResponse(status, json, "application/json"));
}

// The flag is reset before the recognition is reported, so that an event of an earlier marker
// cannot end the next wait.
void ArTestScene::recognise(const std::string& targetId, const std::string& name) {
    contentHandled_ = false;
    ar.recognise(targetId, name);
}

// Does not reset the flag itself: a second call without recognise in between finds it still set.
bool ArTestScene::waitForContent() {
    return w.stepUntilReported([this] { return contentHandled_; });
}

bool ArTestScene::waitForPreviews() {
    // Every widget shows its preview or the placeholder, and no transfer is left.
    const bool done = w.stepUntilReported([this] {
        // The widgets are collected again at each check, as they may come and go while frames run.
        // With none there, only the transfers decide, so waitForContent belongs before this wait.
        for (KorvelWidget* widget : widgets()) {
            if (widget->imagePlane && !widget->imagePlane->material()->mainTexture())
                return false;
        }
        return http->activeTransfers() == 0;
    });
    // These frames run even when the wait failed; the result keeps the earlier verdict.
    w.step(2);
    return done;
}

// Direct children without a KorvelWidget are skipped. The pointers are not owned and hold only as
// long as the nodes do.
std::vector<KorvelWidget*> ArTestScene::widgets() const {
    std::vector<KorvelWidget*> out;
    for (const auto& child : augmentation->children()) {
        if (auto* widget = child->getComponent<KorvelWidget>())
            out.push_back(widget);
    }
    return out;
}

}  // namespace korvel::testing
