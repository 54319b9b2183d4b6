/*
 * Checks the manager's marker flag every frame and switches the hint's node only when its state
 * differs.
 */
#include "screens/scanning_hint.h"

#include "ar/content_manager2.h"
#include "engine/ui/image.h"
#include "screens/ui_nodes.h"

namespace korvel {

void ScanningHint::update() {
    // Either handle may be unset or turn null once its target is destroyed.
    if (!manager || !hint)
        return;
    const bool scanning = !manager->mIsShowingMarkerData;
    if (hint->activeSelf() != scanning)
        hint->setActive(scanning);
}

ScanningHint& buildScanningHint(Node& canvas, ContentManager2& manager) {
    Node& hint = canvas.createChild("scanningHint");
    rect(hint, {0.5f, 1.0f}, {0.5f, 1.0f}, {0, -130}, {1560, 170});
    auto& backing = hint.addComponent<Image>();
    backing.color = kPanelColour;
    // Lets presses through, so the backing does not block the AR view under it.
    backing.raycastTarget = false;
    label(hint, "Text", kHandDrivenDemoHint, 40);
    // On the canvas, which stays active, so that it can switch the hint on again.
    auto& behaviour = canvas.addComponent<ScanningHint>();
    behaviour.manager = manager;
    behaviour.hint = hint;
    return behaviour;
}

}  // namespace korvel
