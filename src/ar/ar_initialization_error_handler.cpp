/*
 * Watches the AR platform for a start error and, at the first one, logs it and builds a full
 * message canvas under its own node. The check is repeated each frame until then, so an error that
 * appears late is still caught.
 */
#include "ar/ar_initialization_error_handler.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "platform/ar_platform.h"

namespace korvel {

void ArInitializationErrorHandler::update() {
    if (shown_)
        return;
    const ArPlatform* ar = world().service<ArPlatform>();
    if (!ar || ar->startError().empty())
        return;
    // Set before anything is built, so later frames return early and no second canvas appears.
    shown_ = true;
    const std::string message = "La caméra n'a pas pu démarrer : " + ar->startError();
    log::error("AR platform failed to start: " + ar->startError());
    Node& canvasNode = node().createChild("ARInitializationError");
    canvasNode.addComponent<RectTransform>();
    auto& canvas = canvasNode.addComponent<Canvas>();
    canvas.sortingOrder = 100;
    Node& text = canvasNode.createChild("Text");
    auto& rect = text.addComponent<RectTransform>();
    // With a zero size delta the text fills exactly its anchors: 90% of the width and the middle
    // fifth of the height.
    rect.setAnchors({0.05f, 0.4f}, {0.95f, 0.6f});
    rect.setSizeDelta({0, 0});
    auto& label = text.addComponent<Label>();
    label.setText(message);
    label.fontSize = 28;
    label.alignment = TextAnchor::MiddleCenter;
    label.color = Color::white();
    // Keeps the message from catching touches meant for the UI beneath it.
    label.raycastTarget = false;
}

}  // namespace korvel
