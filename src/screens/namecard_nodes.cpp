#include "screens/namecard_nodes.h"

#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "ocr/namecard_content.h"
#include "screens/marker_nodes.h"
#include "screens/ui_nodes.h"

namespace korvel {

namespace {

constexpr Color kScanLineColour{0.2f, 1.0f, 0.4f, 1.0f};
constexpr float kSweepSeconds = 1.5f;

// The card widget: the common widget nodes, a node on each corner of the picture plane (the
// plane's quad spans -0.5..0.5 with the picture's top at +y) and a line sweeping the card.
NodeTemplate namecardTemplate() {
    NodeTemplate base = widgetTemplate<NamecardContent>("namecardWidget", noImageTexture());
    return {base.name, [build = base.build](Node& root) {
                build(root);
                auto& card = *root.getComponent<NamecardContent>();
                Node& plane = card.imagePlane->node();
                auto corner = [&plane](const char* name, float x, float y) {
                    Node& node = plane.createChild(name);
                    node.transform().setLocalPosition({x, y, 0.0f});
                    return Ref<Node>(node);
                };
                card.topLeft = corner("topLeft", -0.5f, 0.5f);
                card.topRight = corner("topRight", 0.5f, 0.5f);
                card.bottomLeft = corner("bottomLeft", -0.5f, -0.5f);
                card.bottomRight = corner("bottomRight", 0.5f, -0.5f);
                Node& line =
                    markerQuad(*card.widgetContainer, "animScanLine", unlit(kScanLineColour));
                line.transform().setLocalPosition({0.0f, 0.05f, -0.5f});
                line.transform().setLocalScale({1.0f, 0.02f, 1.0f});
                root.world()
                    .tweens()
                    .localMove(line.transform(), {0.0f, 0.05f, 0.5f}, kSweepSeconds)
                    .setLoops(-1, LoopType::Yoyo);
                card.animScanLine = line;
            }};
}

}  // namespace

void buildNamecardNodes(Node& canvas, ContentManager2& manager) {
    manager.namecardWidget = namecardTemplate();
    // Below the top buttons, the pictures the reader works on, then the address it read.
    Node& debugCards = canvas.createChild("debugNameCards");
    rect(debugCards, {0, 1}, {1, 1}, {0, -370}, {0, 240});
    RawImage* debugImages[3];
    for (int i = 0; i < 3; ++i) {
        Node& n = debugCards.createChild("debugNameCard" + std::to_string(i + 1));
        rect(n, {i / 3.0f, 0}, {(i + 1) / 3.0f, 1}, {0, 0}, {-10, 0});
        debugImages[i] = &n.addComponent<RawImage>();
        // Shown by the card reader while it has a picture for it.
        n.setActive(false);
    }
    Label& ocrText = label(canvas, "debugOCRText", "", 36);
    rect(ocrText.node(), {0, 1}, {1, 1}, {0, -630}, {0, 80});
    // White would vanish on the white cards and contact pictures it is shown over.
    ocrText.color = kButtonColour;
    ocrText.bold = true;
    ocrText.node().setActive(false);
    manager.debugOCRText = ocrText;
    manager.debugNameCard = *debugImages[0];
    manager.debugNameCard2 = *debugImages[1];
    manager.debugNameCard3 = *debugImages[2];
}

}  // namespace korvel
