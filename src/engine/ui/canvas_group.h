#pragma once

#include "engine/scene/component.h"

namespace korvel {

class Node;

// Settings for a whole UI subtree: its alpha, whether its controls react, whether it can be hit.
// Groups multiply down the tree unless one ignores the groups above it.
class CanvasGroup : public Cloneable<CanvasGroup> {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // What the enabled groups at and above `node` allow.
    static float alphaAt(const Node& node);
    static bool interactableAt(const Node& node);
    static bool blocksRaycastsAt(const Node& node);
};

}  // namespace korvel
