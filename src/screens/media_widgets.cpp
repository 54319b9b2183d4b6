/*
 * Makes the templates of the video, audio and chroma key widgets and builds the fullscreen video
 * view. A template only stores a function; run on a root, it adds the common widget parts first,
 * then the media's own nodes, and fills in the widget's references to them. The fullscreen view is
 * built at once, with a landscape and a portrait set of controls that call the same view methods.
 * It and the content manager are then linked in both directions.
 */
#include "screens/media_widgets.h"
#include "effects/effect_shaders.h"

#include <cmath>
#include <functional>
#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/physics/box_collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "engine/scene/node.h"
#include "engine/scene/node_template.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "screens/marker_nodes.h"
#include "screens/ui_nodes.h"
#include "shell/check_for_orientation.h"
#include "ui/dynamic_object.h"
#include "widgets/click_action_launcher.h"
#include "widgets/click_audio.h"
#include "widgets/click_me_chroma.h"
#include "widgets/click_video.h"
#include "widgets/fullscreen_video_player.h"
#include "widgets/menu3d.h"

namespace korvel {

namespace {

enum class Icon { Play, Pause, SoundOn, SoundOff, Fullscreen, Waiting };

// A white pictogram on a dark round badge, drawn in code (texture rows bottom first).
std::shared_ptr<Texture2D> iconTexture(Icon icon) {
    constexpr int kSize = 64;
    auto texture = std::make_shared<Texture2D>(kSize, kSize);
    // Tells whether a point belongs to the pictogram. Coordinates run from -0.5 to 0.5 with the
    // origin in the middle and y upward.
    const auto inside = [icon](float x, float y) {
        switch (icon) {
            case Icon::Play:
                // A triangle pointing right: its half height is 0.45 at the left side, x = -0.3,
                // and shrinks to 0 at x = 0.45.
                return x > -0.3f && x < 0.45f && std::fabs(y) < (0.45f - x) * 0.6f;
            case Icon::Pause:
                // Taking the absolute value of x mirrors one bar into two, each from 0.09 to 0.27
                // off the middle.
                return std::fabs(y) < 0.4f && std::fabs(std::fabs(x) - 0.18f) < 0.09f;
            case Icon::SoundOn:
            case Icon::SoundOff: {
                // A small box, then a cone whose half height grows from 0.15 at x = -0.2 to 0.45
                // at x = 0.05.
                const bool speaker =
                    (x > -0.45f && x < -0.2f && std::fabs(y) < 0.15f) ||
                    (x >= -0.2f && x < 0.05f && std::fabs(y) < 0.15f + (x + 0.2f) * 1.2f);
                const float r = std::hypot(x - 0.05f, y);
                // Two arcs around the cone's mouth, at radii 0.22 and 0.38. The test of y against
                // x keeps only the part that opens to the right.
                const bool waves = x > 0.1f &&
                                   (std::fabs(r - 0.22f) < 0.04f || std::fabs(r - 0.38f) < 0.04f) &&
                                   std::fabs(y) < x;
                // Two diagonal strokes that meet at x = 0.3, in the place of the waves.
                const bool cross =
                    x > 0.15f && x < 0.45f &&
                    (std::fabs(y - (x - 0.3f)) < 0.05f || std::fabs(y + (x - 0.3f)) < 0.05f);
                return speaker || (icon == Icon::SoundOn ? waves : cross);
            }
            case Icon::Fullscreen: {
                const float ax = std::fabs(x);
                const float ay = std::fabs(y);
                // One corner bracket made of a level and an upright stroke; the absolute values
                // repeat it in the four corners.
                return (ax > 0.2f && ax < 0.42f && ay > 0.32f && ay < 0.42f) ||
                       (ay > 0.2f && ay < 0.42f && ax > 0.32f && ax < 0.42f);
            }
            case Icon::Waiting: {
                const float r = std::hypot(x, y);
                // A ring without its upper right quarter.
                return r > 0.28f && r < 0.42f && !(x > 0.0f && y > 0.0f);
            }
        }
        return false;
    };
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            // The half pixel samples the middle of each pixel and keeps the picture symmetric:
            // columns 0 and 63 fall at about -0.492 and 0.492.
            const float x = (px + 0.5f) / kSize - 0.5f;
            const float y = (py + 0.5f) / kSize - 0.5f;
            Color c = Color::clear();
            if (std::hypot(x, y) < 0.5f)
                c = {0.0f, 0.0f, 0.0f, 0.55f};
            // Tested after the badge, so that white replaces the dark ground.
            if (inside(x, y))
                c = Color::white();
            texture->setPixel(px, py, c);
        }
    }
    texture->apply();
    return texture;
}

std::shared_ptr<Material> iconMaterial(Icon icon) {
    // Each call draws a new texture for a new material, so changing one icon leaves the others as
    // they are.
    auto material = std::make_shared<Material>("Unlit/Transparent");
    material->setMainTexture(iconTexture(icon));
    return material;
}

// A flat icon over the widget, `height` above the marker plane in the container's units.
Node& iconQuad(Node& parent, std::string name, Icon icon, float height) {
    Node& node = markerQuad(parent, std::move(name), iconMaterial(icon));
    node.transform().setLocalPosition({0.0f, height, 0.0f});
    return node;
}

// The video mesh: the picture of its player, with the audio source that plays its sound. Both
// wait for the widget: nothing plays before the widget has set the address.
Node& videoMesh(Node& container, std::string name, std::shared_ptr<Material> material) {
    Node& node = markerQuad(container, std::move(name), std::move(material));
    // Heights keep the flat layers apart: the preview at 0, the video at 0.05, the error flag at
    // 0.1, the icons at 0.3 and the control panel at 0.4.
    node.transform().setLocalPosition({0.0f, 0.05f, 0.0f});
    auto& player = node.addComponent<VideoPlayer>();
    player.playOnAwake = false;
    // The frames go into this node's own material, so the shader chosen by the caller decides how
    // they are drawn.
    player.renderMode = VideoRenderMode::MaterialOverride;
    node.addComponent<AudioSource>().playOnAwake = false;
    return node;
}

// A tappable icon of a 3D control panel that calls `action` on the widget.
BoxCollider& panelButton(Node& parent, std::string name, Icon icon, ClickVideo& widget,
                         void (ClickVideo::*action)()) {
    Node& node = markerQuad(parent, std::move(name), iconMaterial(icon));
    // Below the panel's own turn: the panel already faces the viewer.
    node.transform().setLocalRotation(Quaternion::identity());
    auto& collider = node.addComponent<BoxCollider>();
    auto& launcher = node.addComponent<ClickActionLauncher>();
    launcher.elementCollider = collider;
    // The member pointer is copied into the callback, so one helper serves buttons with different
    // actions.
    launcher.onLaunchActionEvent().add(widget, [&widget, action] { (widget.*action)(); });
    // Returned so that the caller can keep it in the widget and switch the button's node on or
    // off.
    return collider;
}

// The video widget's pop-up panel: three slots that fly out of the middle of the widget along
// its width: play or pause, sound off or on, fullscreen.
// A widget template of the shared base, with the nodes `extra` adds to its container.
template <class W>
NodeTemplate mediaTemplate(std::string name, std::shared_ptr<Texture2D> placeholder,
                           std::function<void(Node& root, W& widget, Node& container)> extra) {
    // The name is copied here because the return below moves it away; the two lines cannot change
    // places.
    NodeTemplate base = widgetTemplate<W>(name, std::move(placeholder));
    return {std::move(name), [base, extra](Node& root) {
                // The base must be built first: it adds the widget and sets the container and
                // preview plane that the extra step reads.
                base.build(root);
                W& widget = *root.getComponent<W>();
                extra(root, widget, *widget.widgetContainer);
            }};
}

Menu3D& videoControlPanel(Node& container, ClickVideo& widget) {
    Node& panelNode = container.createChild("controlPanel");
    // The whole panel is turned to the viewer once, so its slots and buttons are placed in plain
    // right and up directions.
    panelNode.transform().setLocalRotation(markerToView());
    panelNode.transform().setLocalPosition({0.0f, 0.4f, 0.0f});
    // Also scales the slots' offsets: 1.3 to the side becomes 0.325 in the container's units.
    panelNode.transform().setLocalScale({0.25f, 0.25f, 0.25f});
    auto& menu = panelNode.addComponent<Menu3D>();
    // Stays at the panel's middle and serves as the hidden position of all three slots.
    Node& hidden = panelNode.createChild("anchorHidden");
    const auto slot = [&](std::string name, float x) -> Node& {
        Node& button = panelNode.createChild(name);
        Node& open = panelNode.createChild(name + "Anchor");
        open.transform().setLocalPosition({x, 0.0f, 0.0f});
        // Hidden anchor first, open anchor second. Only the open one differs from slot to slot.
        menu.items.push_back({button, {hidden, open}, {}, 0.0f, 0.0f});
        return button;
    };
    Node& playPause = slot("playPauseButton", -1.3f);
    widget.colliderPlay =
        panelButton(playPause, "colliderPlay", Icon::Play, widget, &ClickVideo::sideBarPlay);
    widget.colliderPause =
        panelButton(playPause, "colliderPause", Icon::Pause, widget, &ClickVideo::sideBarPause);
    // Play and pause lie at the same place in one slot, so just one may be active; the panel
    // starts by offering play.
    widget.colliderPause->node().setActive(false);
    Node& sound = slot("soundButton", 0.0f);
    widget.colliderSoundOn =
        panelButton(sound, "colliderSoundOn", Icon::SoundOn, widget, &ClickVideo::SetSoundOn);
    // The same rule for the sound slot, which starts by offering to turn the sound off.
    widget.colliderSoundOn->node().setActive(false);
    widget.colliderSoundOff =
        panelButton(sound, "colliderSoundOff", Icon::SoundOff, widget, &ClickVideo::SetSoundOff);
    Node& fullscreen = slot("fullscreenButton", 1.3f);
    // The returned collider is dropped: this button has no partner to swap with, and the widget
    // keeps no reference to it.
    panelButton(fullscreen, "ShowVideoInFullscreen", Icon::Fullscreen, widget,
                &ClickVideo::ShowVideoInFullscreen);
    return menu;
}

NodeTemplate videoWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    return mediaTemplate<ClickVideo>(
        "videoWidget", std::move(placeholder), [](Node&, ClickVideo& widget, Node& container) {
            Node& video =
                videoMesh(container, "playerCtrl3D", std::make_shared<Material>("Unlit/Texture"));
            widget.playerCtrl3D = *video.getComponent<VideoPlayer>();
            widget.GO_playerContainer = container;
            widget.waiting = iconQuad(container, "waiting", Icon::Waiting, 0.3f);
            // Over the poster and hidden with it once the video plays.
            Node& poster = widget.imagePlane->node();
            Node& icon = poster.createChild("playButtonOnPause");
            // The poster is already turned to the viewer, so its -z is the marker's upward normal:
            // -0.3 here lifts the icon 0.3 above the poster. For the same reason the icon is a
            // plain quad without a turn of its own.
            icon.transform().setLocalPosition({0.0f, 0.0f, -0.3f});
            icon.transform().setLocalScale({0.25f, 0.25f, 0.25f});
            icon.addComponent<MeshFilter>(Mesh::createQuad());
            icon.addComponent<MeshRenderer>(iconMaterial(Icon::Play));
            widget.playButtonOnPause = icon;
            widget.controlPanel = videoControlPanel(container, widget);
        });
}

NodeTemplate audioWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    return mediaTemplate<ClickAudio>(
        "audioWidget", std::move(placeholder), [](Node& root, ClickAudio& widget, Node& container) {
            // The sound source sits on the root, beside the widget, not in the container with the
            // visible parts.
            auto& audio = root.addComponent<AudioSource>();
            audio.playOnAwake = false;
            widget.audioPlayer = audio;
            Node& icon = iconQuad(container, "playButtonOnPause", Icon::Play, 0.3f);
            icon.transform().setLocalScale({0.3f, 0.3f, 0.3f});
            widget.playButtonOnPause = icon;
            // A second collider besides the container's, so that the widget can tell a tap on the
            // icon from one on the preview. It shrinks to 0.3 with the icon.
            widget.playButtonCollider = icon.addComponent<BoxCollider>();
        });
}

RectTransform& rectOf(Node& node) {
    return *node.getComponent<RectTransform>();
}

Slider& slider(Node& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax,
               Vector2 position, Vector2 size) {
    Node& node = parent.createChild(std::move(name));
    rect(node, anchorMin, anchorMax, position, size);
    node.addComponent<Image>().color = {1.0f, 1.0f, 1.0f, 0.25f};
    auto& s = node.addComponent<Slider>();
    s.minValue = 0.0f;
    s.maxValue = 1.0f;
    Node& fill = node.createChild("Fill");
    // Starts with no width, both anchors at the left end; the slider gets it as fillRect below.
    rect(fill, {0, 0}, {0, 1}, {0, 0}, {0, 0});
    fill.addComponent<Image>().color = kButtonColour;
    // Fill and handle ignore touches, so these reach the track's own image on the slider's node.
    fill.getComponent<Image>()->raycastTarget = false;
    Node& handle = node.createChild("Handle");
    // 36 wide and 24 higher than the track: on a track of 40 the handle is 64 high.
    rect(handle, {0, 0}, {0, 1}, {0, 0}, {36, 24});
    handle.addComponent<Image>().color = Color::white();
    handle.getComponent<Image>()->raycastTarget = false;
    s.fillRect = rectOf(fill);
    s.handleRect = rectOf(handle);
    return s;
}

// A button of the screens' colour that shows a pictogram.
Button& iconButton(Node& parent, std::string name, Icon icon, Vector2 anchor, Vector2 size) {
    Button& b = button(parent, std::move(name), "", anchor, {130, 0}, size);
    Node& picture = b.node().createChild("Icon");
    // A square 10 smaller than the button's height: 100 for the 110 high buttons of the control
    // sets.
    rect(picture, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {size.y - 10, size.y - 10});
    auto& image = picture.addComponent<RawImage>();
    image.texture = iconTexture(icon);
    image.raycastTarget = false;
    return b;
}

// Borrowed pointers to parts that belong to the node tree. The set itself is only needed while the
// view is being wired.
struct ControlSet {
    Node* set;
    DynamicObject* panel;
    Button* play;
    Button* pause;
    Slider* seekBar;
    Slider* volume;
};

// One set of controls: a panel that slides up from the bottom edge with play and pause, the
// seek bar and the volume slider. The landscape panel lays them on one row, the portrait one
// on two.
ControlSet controlSet(Node& root, const std::string& suffix, bool oneRow) {
    // Only the exact suffix "Landscape" gives the landscape name; any other one gives the portrait
    // name.
    Node& set = root.createChild(suffix == "Landscape" ? "landScapeObject" : "portraitObject");
    rect(set, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    const float height = oneRow ? 200.0f : 340.0f;
    Node& bottom = set.createChild("anchorBottom");
    rect(bottom, {0.5f, 0}, {0.5f, 0}, {0, 0}, {0, 0});
    // The panel slides from just below the bottom edge (its top at -height) to resting on it.
    Node& top = set.createChild("anchorTop");
    rect(top, {0.5f, 0}, {0.5f, 0}, {0, 2 * height}, {0, 0});
    Node& panelNode = set.createChild("panel" + suffix);
    // As wide as the screen, with its middle half its height above the bottom edge: 100 for the
    // landscape panel of 200, 170 for the portrait one of 340.
    rect(panelNode, {0, 0}, {1, 0}, {0, height * 0.5f}, {0, height});
    panelNode.addComponent<Image>().color = kPanelColour;
    auto& panel = panelNode.addComponent<DynamicObject>();
    panel.showTransition = DynamicObject::Transition::SLIDEUP;
    panel.anchorTop = rectOf(top);
    panel.anchorBottom = rectOf(bottom);
    panel.updateAuto = true;

    const Vector2 buttonSize{200, 110};
    // On two rows, the buttons and seek bar lie at 0.72 of the panel's height, about 245 of 340,
    // and the volume at 0.28, about 95.
    const float row = oneRow ? 0.5f : 0.72f;
    Button& play = iconButton(panelNode, "playButton" + suffix, Icon::Play, {0, row}, buttonSize);
    // Takes exactly the play button's place, so the two are meant to be shown in turn.
    Button& pause =
        iconButton(panelNode, "pauseButton" + suffix, Icon::Pause, {0, row}, buttonSize);
    Slider* seekBar;
    Slider* volume;
    if (oneRow) {
        seekBar =
            &slider(panelNode, "seekBar" + suffix, {0, 0.5f}, {0.7f, 0.5f}, {140, 0}, {-40, 40});
        volume = &slider(panelNode, "slider" + suffix, {0.7f, 0.5f}, {1, 0.5f}, {0, 0}, {-80, 40});
    } else {
        seekBar = &slider(panelNode, "seekBar" + suffix, {0, row}, {1, row}, {140, 0}, {-360, 40});
        volume = &slider(panelNode, "slider" + suffix, {0, 0.28f}, {1, 0.28f}, {60, 0}, {-240, 40});
        // A child of the slider, anchored to its left end, so the two move together.
        Label& name = label(volume->node(), "Volume", "Volume", 30);
        rect(name.node(), {0, 0.5f}, {0, 0.5f}, {-90, 0}, {160, 60});
    }
    return {&set, &panel, &play, &pause, seekBar, volume};
}

}  // namespace

NodeTemplate chromaKeyWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    return mediaTemplate<ClickMeChroma>(
        "chromaKeyWidget", std::move(placeholder),
        [](Node&, ClickMeChroma& widget, Node& container) {
            // The shader is looked up while a widget is being built, since the world is reached
            // through the container. The material is new for each widget.
            auto keyed = std::make_shared<Material>(
                effectShader(container.world().shaders(), kChromaKeyShader));
            // Pure green is the colour keyed out, with 0.3 as the threshold handed to the shader.
            keyed->setColor("_keyingColor", {0.0f, 1.0f, 0.0f, 1.0f});
            keyed->setFloat("_thresh", 0.3f);
            Node& video = videoMesh(container, "playerChromakey", std::move(keyed));
            widget.playerChromakey = video;
            widget.videoPlayer = *video.getComponent<VideoPlayer>();
            widget.waiting = iconQuad(container, "waiting", Icon::Waiting, 0.3f);
        });
}

void setMediaWidgetTemplates(ContentManager2& manager, std::shared_ptr<Texture2D> placeholder) {
    // The three templates share one placeholder texture, each holding its own reference to it.
    manager.videoWidget = videoWidgetTemplate(placeholder);
    manager.audioWidget = audioWidgetTemplate(placeholder);
    manager.chromaKeyWidget = chromaKeyWidgetTemplate(placeholder);
}

FullscreenVideoPlayer& buildFullscreenVideoPlayer(Node& canvas, ContentManager2& manager) {
    Node& viewNode = canvas.createChild("fullscreenVideoPlayer");
    rect(viewNode, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The view follows the screen's shape through the orientation watcher.
    viewNode.createChild("CheckForOrientation").addComponent<CheckForOrientation>();
    Node& root = viewNode.createChild("root");
    rect(root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    root.addComponent<Image>().color = Color::black();

    Node& picture = root.createChild("videoPlayer_RAW");
    rect(picture, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& rawImage = picture.addComponent<RawImage>();
    picture.addComponent<AspectRatioFitter>().aspectMode = AspectMode::FitInParent;
    // The picture is itself a button: a tap on the video shows or hides the controls.
    auto& pictureButton = picture.addComponent<Button>();

    const ControlSet landscape = controlSet(root, "Landscape", true);
    const ControlSet portrait = controlSet(root, "Portrait", false);
    Button& close = button(root, "closeAll", "Fermer", {1, 1}, {-110, -110}, {180, 120});

    // Added after its panels, so that they are laid out before the view hides them at start.
    auto& view = viewNode.addComponent<FullscreenVideoPlayer>();
    pictureButton.onClick.add(view, [&view] { view.hideShowPanel(); });
    close.onClick.add(view, [&view] { view.closeAll(); });
    // Both sets call the same view, whichever is showing. The callbacks capture the view only, so
    // the local sets may go when this function returns. The slider's new value is dropped, as
    // setVolume takes none; the view has both sliders to read from. The seek bars get no callback
    // here and are only handed over below.
    for (const ControlSet* set : {&landscape, &portrait}) {
        set->play->onClick.add(view, [&view] { view.play(); });
        set->pause->onClick.add(view, [&view] { view.pause(); });
        set->volume->onValueChanged.add(view, [&view](float) { view.setVolume(); });
    }

    view.landScapeObject = *landscape.set;
    view.portraitObject = *portrait.set;
    // The child, not the view's own node: the view and the orientation watcher lie outside it and
    // are not hidden with it.
    view.root = root;
    view.videoRawImage = rawImage;
    view.sliderLandscape = *landscape.volume;
    view.sliderPortrait = *portrait.volume;
    view.seekBarLandscape = *landscape.seekBar;
    view.seekBarPortrait = *portrait.seekBar;
    view.playButtonLandscape = landscape.play->node();
    view.playButtonPortrait = portrait.play->node();
    view.pauseButtonLandscape = landscape.pause->node();
    view.pauseButtonPortrait = portrait.pause->node();
    view.panelLandscape = *landscape.panel;
    view.panelPortrait = *portrait.panel;
    // The hooks copy this Ref and test it at each call, so they do nothing once it no longer
    // refers to a controller.
    Ref<ContentManager2> controller = manager;
    view.contentManager.hideGUI = [controller] {
        if (controller)
            controller->hideGUI();
    };
    view.contentManager.showGUI = [controller] {
        if (controller)
            controller->showGUI();
    };

    // The way back: the manager gets the view's node and the image that shows the video.
    manager.fullscreenVideoPlayer = viewNode;
    manager.videoPlayer_RAW = rawImage;
    return view;
}

}  // namespace korvel
