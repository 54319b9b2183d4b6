/*
 * Searches the subtree once per component kind and overwrites each component's own enabled state;
 * one that was switched off individually is on again after the next call with true.
 */
#include "engine/render/rendering_switch.h"

#include "engine/physics/collider.h"
#include "engine/render/canvas_base.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"

namespace korvel {

void setRenderingEnabledBelow(Node& node, bool enabled) {
    for (Renderer* r : node.getComponentsInChildren<Renderer>(true))
        r->setEnabled(enabled);
    for (Collider* c : node.getComponentsInChildren<Collider>(true))
        c->setEnabled(enabled);
    for (CanvasBase* c : node.getComponentsInChildren<CanvasBase>(true))
        c->setEnabled(enabled);
}

}  // namespace korvel
