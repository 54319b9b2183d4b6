#include "screens/mode_ra_auto.h"

#include <memory>

#include "ar/animations_manager.h"
#include "ar/camera_session.h"
#include "ar/cloud_content_manager.h"
#include "ar/cloud_trackable_event_handler.h"
#include "ar/content_manager2.h"
#include "ar/resize_bounding_box.h"
#include "ar/scan_line.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "interaction/finger_rotate.h"
#include "interaction/input_manager.h"
#include "interaction/zoom_object.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "screens/camera_picture_nodes.h"
#include "screens/contact_nodes.h"
#include "screens/game_nodes.h"
#include "screens/image_widgets.h"
#include "screens/marker_nodes.h"
#include "screens/media_widgets.h"
#include "screens/model_widgets.h"
#include "screens/namecard_nodes.h"
#include "screens/scan_line_material.h"
#include "screens/ui_nodes.h"
#include "stats/stats_manager.h"
#include "widgets/content_widgets.h"
#include "widgets/input_manager_widget.h"

namespace korvel {

namespace {

// The fullscreen 3D view, off until a model is opened in it: its own camera looks at the fitted
// model in front of a backdrop, far from the marker; a drag turns the model about its middle, a
// pinch zooms it. The recogniser and the fitter of the screen come with it.
void buildFullscreenView(World& world, ContentManager2& manager, Node& canvas) {
    world.createNode("InputManager").addComponent<InputManager>();
    world.createNode("ResizeBoundingBox").addComponent<ResizeBoundingBox>();

    const Vector3 centre{0, 1000, 0};
    // Half the edge of the reference cube.
    constexpr float kHalfCube = 4;
    Node& cameraNode = world.createNode("fullscreenCamera");
    auto& camera = cameraNode.addComponent<Camera>();
    camera.depth = 1;
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color::black();
    cameraNode.transform().setPosition(centre + Vector3{0, 0, -20});

    Node& holder = world.createNode("CameraOBJContainer");
    holder.transform().setPosition(centre);
    holder.addComponent<FingerRotate>();
    Node& objects = holder.createChild("FS_OBJ_container");
    Node& sphere = holder.createChild("sphereCloseUp");
    sphere.addComponent<MeshFilter>(Mesh::createSphere());
    sphere.addComponent<MeshRenderer>(unlit({0.15f, 0.15f, 0.18f, 1}));
    sphere.transform().setLocalScale({60, 60, 60});
    {
        World::BuildScope scope(world, sphere);
        auto& zoom = sphere.addComponent<ZoomObject>();
        zoom.target = objects;
        zoom.maxZoomOut = 3;
    }
    sphere.setActive(false);
    // The fitted model stands on the cube's floor, which lies below the turning centre; the
    // fitter lowers the model by the cube's height above that floor.
    Node& floor = holder.createChild("cubeEtalonFloor");
    floor.transform().setLocalPosition({0, -kHalfCube, 0});
    Node& cube = floor.createChild("cubeEtalon");
    cube.transform().setLocalPosition({0, kHalfCube, 0});
    cube.transform().setLocalScale({2 * kHalfCube, 2 * kHalfCube, 2 * kHalfCube});
    cube.addComponent<MeshFilter>(Mesh::createCube());
    cube.addComponent<MeshRenderer>(unlit(Color::white()));
    cube.setActive(false);

    Node& playPause = canvas.createChild("playPauseAnimFs");
    rect(playPause, {0.5f, 0}, {0.5f, 0}, {0, 300}, {400, 140});
    Button& play = button(playPause, "playAnimFs", "Lecture", {0, 0.5f}, {100, 0}, {180, 120});
    Button& pause = button(playPause, "pauseAnimFs", "Pause", {1, 0.5f}, {-100, 0}, {180, 120});
    Button& close = button(canvas, "closeButton", "Fermer", {1, 1}, {-110, -260}, {180, 120});
    close.onClick.add(manager, [&manager] { manager.close3DFS(); });
    close.node().setActive(false);

    manager.fullscreenCamera = camera;
    manager.CameraOBJContainer = holder;
    manager.FS_OBJ_container = objects;
    manager.sphereCloseUp = sphere;
    manager.cubeEtalon = cube;
    manager.playPauseAnimFs = playPause;
    manager.playAnimFs = play;
    manager.pauseAnimFs = pause;
    manager.closeButton = close.node();
}

// The marker lies at the origin; the augmentation hangs below its image target, scaled so that
// the marker's longer side measures one unit.
void buildImageTarget(World& world, ArScreen& screen) {
    Node& target = world.createNode("ImageTarget");
    target.transform().setLocalScale({kTargetWorldWidth, kTargetWorldWidth, kTargetWorldWidth});
    screen.trackableHandler = target.addComponent<CloudTrackableEventHandler>();
    screen.augmentation = target.createChild("AugmentationObject");
    screen.imageTarget = target;
}

// The scanning animation shown while no marker is open, in front of the AR camera.
ScanLine& buildScanLine(Node& cameraNode) {
    Node& scan = cameraNode.createChild("ScanLine");
    scan.transform().setLocalPosition({0, 0, 2});
    scan.transform().setLocalScale({4, 0.02f, 1});
    scan.addComponent<MeshFilter>(Mesh::createQuad());
    scan.addComponent<MeshRenderer>(scanLineMaterial());
    return scan.addComponent<ScanLine>();
}

// The AR camera with its session, the overlay pose in front of it and the scan line; then the
// scene's light.
struct ArCameraNodes {
    Camera* camera;
    Node* overlay;
    ScanLine* scanLine;
};
ArCameraNodes buildArCamera(World& world, ArScreen& screen) {
    Node& cameraNode = world.createNode("ARCamera");
    cameraNode.tag = "MainCamera";
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color::black();
    camera.nearClipPlane = 0.5f;
    camera.farClipPlane = 2000.0f;
    cameraNode.addComponent<ArSession>().imageTarget = screen.imageTarget;
    cameraNode.addComponent<startARPlatform>();
    // Where the augmentation floats once tracking is lost: far enough for a portrait marker
    // (51.2 units high) to fit a 60-degree view.
    Node& overlay = cameraNode.createChild("OverlayPosition");
    overlay.transform().setLocalPosition({0, 0, 55});
    overlay.transform().setLocalRotation(markerToView());
    ScanLine& scanLine = buildScanLine(cameraNode);

    Node& light = world.createNode("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<Light>();
    screen.arCamera = cameraNode;
    return {&camera, &overlay, &scanLine};
}

void setWidgetTemplates(ContentManager2& manager) {
    auto placeholder = noImageTexture();
    setMediaWidgetTemplates(manager, placeholder);
    setModelWidgetTemplates(manager, placeholder);
}

// The controller node: the AR controller, the recognition hand-off, the overlay animation and
// the tap detector.
void buildController(World& world, const std::string& appName, const ArCameraNodes& camera,
                     ArScreen& screen) {
    Node& controller = world.createNode("ContentManager");
    auto& manager = controller.addComponent<ContentManager2>();
    auto& cloud = controller.addComponent<CloudContentManager>();
    auto& animations = controller.addComponent<AnimationsManager>();
    controller.addComponent<InputManagerWidget>();
    cloud.contentManager = manager;
    animations.contentManager = manager;
    animations.OverlayPosition = *camera.overlay;

    manager.appName = appName;
    manager.arCamera = *camera.camera;
    manager.AugmentationObject = screen.augmentation;
    manager.scanLine = *camera.scanLine;
    manager.animationsMng = animations;
    screen.manager = manager;
    screen.animations = animations;
}

// The screen-space canvas of the overlay controls, laid out for a portrait phone and scaled to
// the screen.
// The buttons of an open marker: close, re-frame, the marker picture's two buttons and the AR
// options.
void buildButtons(Node& canvas, const ArScreen& screen) {
    ContentManager2& manager = *screen.manager;
    AnimationsManager& animations = *screen.animations;
    CloudTrackableEventHandler& handler = *screen.trackableHandler;
    Button& cancel = button(canvas, "cancelButton", "Fermer", {1, 1}, {-110, -110}, {180, 120});
    cancel.onClick.add(handler, [&handler] { handler.OnReset(); });
    Button& reframe = button(canvas, "reframeButton", "Recadrer", {0.5f, 0}, {0, 150}, {360, 120});
    reframe.onClick.add(animations, [&animations] { animations.SetInitialAnimationFlags(); });
    Node& options = canvas.createChild("AROptions");
    rect(options, {0, 0}, {1, 0}, {0, 320}, {0, 140});
    Button& markerOn =
        button(canvas, "backMarkerON", "Afficher le marqueur", {0, 1}, {260, -110}, {480, 120});
    markerOn.onClick.add(manager, [&manager] {
        manager.ClickOnShowHideMarkerPlane();
        manager.ShowMarker();
    });
    Button& markerOff =
        button(canvas, "backMarkerOFF", "Masquer le marqueur", {0, 1}, {260, -110}, {480, 120});
    markerOff.onClick.add(manager, [&manager] {
        manager.ClickOnShowHideMarkerPlane();
        manager.HideMarker();
    });

    manager.cancelButton = cancel.node();
    manager.reframeButton = reframe.node();
    manager.AROptions = options;
    manager.backMarkerON = markerOn.node();
    manager.backMarkerOFF = markerOff.node();
    animations.reFrameButton = reframe.node();
}

// The scratch card's e-mail panel; it opens only when a widget asks for it.
void buildPanels(Node& canvas, ContentManager2& manager) {
    Node& email = panel(canvas, "emailPanel", {900, 600});
    Label& emailText = label(email, "emailPanel_text", "Recevez votre gain par e-mail", 36);
    Label& emailMail = label(email, "emailPanel_mail", "", 36);
    rect(emailMail.node(), {0, 0.5f}, {1, 0.5f}, {0, -60}, {-40, 80});
    Button& emailButton =
        button(email, "emailPanel_button", "Valider", {0.5f, 0}, {0, 90}, {300, 110});
    email.setActive(false);

    manager.emailPanel = email;
    manager.emailPanel_mail = emailMail;
    manager.emailPanel_text = emailText;
    manager.emailPanel_button = emailButton;
}

}  // namespace

ArScreen buildModeRaAuto(World& world, const std::string& appName) {
    ArScreen screen;
    buildImageTarget(world, screen);
    const ArCameraNodes camera = buildArCamera(world, screen);
    // Records what is done with each marker and uploads it.
    world.createNode("StatsManager").addComponent<StatsManager>();
    buildController(world, appName, camera, screen);
    ContentManager2& manager = *screen.manager;
    setWidgetTemplates(manager);
    Node& canvas = screenCanvas(world);
    screen.canvas = canvas;
    buildCameraPictureNodes(*screen.arCamera, canvas);
    buildFullscreenView(world, manager, canvas);
    buildButtons(canvas, screen);
    buildFullscreenVideoPlayer(canvas, manager);
    buildPanels(canvas, manager);
    buildGame(canvas, manager, noImageTexture());
    buildContactNodes(manager, canvas);
    buildNamecardNodes(canvas, manager);
    buildImageWidgets(world, manager, canvas);
    return screen;
}

}  // namespace korvel
