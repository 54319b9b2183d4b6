/*
 * Turns the renderers, colliders and canvases of a whole subtree on or off, inactive nodes
 * included. Earlier individual settings are overwritten: passing true also enables components that
 * had been disabled one by one.
 */
#include "engine/rendering_switch.h"

#include "engine/canvas_base.h"
#include "engine/collider.h"
#include "engine/node.h"
#include "engine/renderer.h"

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
