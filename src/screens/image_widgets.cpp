/*
 * Gives the content manager its two picture widget templates and builds the fullscreen viewer on
 * the canvas. The templates only store functions, run later for each widget's root, while the
 * viewer's nodes are made at once: panel, scroll view, viewport, content and picture, each inside
 * the one before. The zoom component and the player then get references to these nodes, and two
 * buttons call the player.
 */
#include "screens/image_widgets.h"

#include <memory>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/texture2d.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "screens/marker_nodes.h"
#include "screens/ui_nodes.h"
#include "widgets/image_content.h"
#include "widgets/image_fullscreen_player.h"
#include "widgets/marker_content.h"
#include "widgets/zoom_and_drag_ui.h"

namespace korvel {

namespace {

constexpr Color kWaitingColour{1.0f, 0.85f, 0.2f, 1.0f};

// The picture widgets' placeholder; the viewer keeps a picture of this name when it goes.
std::shared_ptr<Texture2D> blankTexture() {
    auto texture = noImageTexture();
    texture->name = "blank";
    return texture;
}

NodeTemplate imageWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    // The placeholder is captured by value, which keeps it alive as long as the template. The
    // material is made inside the function, so each widget has its own and a picture set on one
    // does not show on another.
    return {"imageWidget", [placeholder](Node& root) {
                auto& widget = widgetParts<ImageContent>(
                    root, placeholder, std::make_shared<Material>("Unlit/Texture"));
                // A small square over the middle of the picture; the widget squares it to its
                // own proportions.
                Node& waiting =
                    markerQuad(*widget.widgetContainer, "waiting", unlit(kWaitingColour));
                // Between the preview plane at height 0 and the error flag at 0.1, so that the
                // three flat quads do not fight for the same depth.
                waiting.transform().setLocalPosition({0.0f, 0.05f, 0.0f});
                widget.waiting = waiting;
            }};
}

NodeTemplate markerWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    return {"markerWidget", [placeholder](Node& root) {
                auto material = std::make_shared<Material>("Unlit/Transparent");
                // The plane starts fully transparent: alpha is 0 both in the named property and in
                // the material's own colour.
                material->setColor("_BaseColor", {1, 1, 1, 0});
                material->setColor({1, 1, 1, 0});
                auto& widget = widgetParts<MarkerContent>(root, placeholder, std::move(material));
                // The widget is given the addresses of the controller class's events, so this
                // template needs no manager passed in.
                widget.showMarkerRequest = &ContentManager2::showMarkerRequestEvt;
                widget.hideMarkerRequest = &ContentManager2::hideMarkerRequestEvt;
            }};
}

Node& stretched(Node& parent, std::string name) {
    Node& node = parent.createChild(std::move(name));
    // Anchors at opposite corners with no offset: the node fills its parent and follows its size.
    rect(node, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    return node;
}

void buildViewer(World& world, ContentManager2& manager, Node& canvas) {
    Node& root = stretched(canvas, "ImageFullscreenPlayer");
    Node& panelNode = stretched(root, "imagePlayer");
    panelNode.addComponent<Image>().color = Color::black();
    Node& scrollView = stretched(panelNode, "ScrollView");
    Node& viewport = stretched(scrollView, "container");
    viewport.addComponent<Mask>();
    viewport.addComponent<Image>().color = Color::black();
    Node& content = stretched(viewport, "targetParent");
    Node& picture = stretched(content, "rawImage");
    auto& rawImage = picture.addComponent<RawImage>();
    auto& fitter = picture.addComponent<AspectRatioFitter>();
    fitter.aspectMode = AspectMode::FitInParent;

    auto& scroll = scrollView.addComponent<ScrollRect>();
    scroll.viewport = *viewport.getComponent<RectTransform>();
    scroll.content = *content.getComponent<RectTransform>();

    ImageFullscreenPlayer* player = nullptr;
    {
        // Both components are added and given their references before this scope closes. The
        // player is declared outside it because the buttons below need it.
        World::BuildScope scope(world, root);
        auto& zoom = panelNode.addComponent<ZoomAndDragUI>();
        zoom.scrollRect = scroll;
        zoom.container = *viewport.getComponent<RectTransform>();
        zoom.targetParent = *content.getComponent<RectTransform>();
        zoom.image = rawImage;
        player = &root.addComponent<ImageFullscreenPlayer>();
        player->imagePlayer = panelNode;
        player->rawImage = rawImage;
        player->contentManager = manager;
        player->zoomAndDrag = zoom;
    }
    Button& close = button(panelNode, "closeAll", "Fermer", {1, 1}, {-110, -110}, {180, 120});
    // The pointer is captured by value, since the local variable is gone by the time of a click.
    close.onClick.add(*player, [player] { player->closeAll(); });
    Button& reset = button(panelNode, "Reset", "Recentrer", {0.5f, 0}, {0, 150}, {360, 120});
    reset.onClick.add(*player, [player] { player->Reset(); });
}

}  // namespace

void buildImageWidgets(World& world, ContentManager2& manager, Node& canvas) {
    // One texture serves both templates.
    auto placeholder = blankTexture();
    manager.imageWidget = imageWidgetTemplate(placeholder);
    manager.markerWidget = markerWidgetTemplate(placeholder);
    buildViewer(world, manager, canvas);
}

}  // namespace korvel
