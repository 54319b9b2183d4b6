/*
 * Combines the settings of the canvas groups from a node up to the root. The three queries share
 * one upward walk, and with no enabled group on the way they give 1 or true.
 */
#include "engine/ui/canvas_group.h"

#include "engine/math/mathf.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

// Visits the enabled groups from `node` upwards until one ignores its parents; stops early when
// `visit` returns false.
template <class Visit>
void forEachGroup(const Node& node, Visit visit) {
    for (const Node* n = &node; n; n = n->parent()) {
        bool stop = false;
        for (const CanvasGroup* g : n->getComponents<CanvasGroup>()) {
            if (!g->enabled())
                continue;
            if (!visit(*g))
                return;
            stop = stop || g->ignoreParentGroups;
        }
        // Checked after the whole node is visited, so the other groups on the same node count
        // whatever their order.
        if (stop)
            return;
    }
}

}  // namespace

float CanvasGroup::alphaAt(const Node& node) {
    float alpha = 1.0f;
    forEachGroup(node, [&](const CanvasGroup& g) {
        alpha *= Mathf::Clamp01(g.alpha);
        return true;
    });
    return alpha;
}

bool CanvasGroup::interactableAt(const Node& node) {
    bool result = true;
    // Assigns and returns the flag, so the first false ends the walk; going on would let a group
    // higher up overwrite it with true.
    forEachGroup(node, [&](const CanvasGroup& g) { return result = g.interactable; });
    return result;
}

bool CanvasGroup::blocksRaycastsAt(const Node& node) {
    bool result = true;
    forEachGroup(node, [&](const CanvasGroup& g) { return result = g.blocksRaycasts; });
    return result;
}

}  // namespace korvel
