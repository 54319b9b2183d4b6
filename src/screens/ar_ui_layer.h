#pragma once

#include "engine/scene/object.h"

namespace korvel {

class Node;
class UIManager;
class World;

// Builds the UI around the AR view onto the AR screen's canvas: the first-launch screen with the
// terms of use, the terms and credits sections, the portrait and landscape tutorials of three
// pages, the burger menu in a portrait and a landscape layout with its four section entries and
// a quit button, and the orientation watcher. Nodes that a field references carry the field's
// name; buttons and toggles carry the operation they call ("ValidateCGU", "ToggleMenu",
// "OnCredits", "BackToRa", "next_page2", ...), so that scripts press them by name.
Ref<UIManager> buildArUiLayer(World& world, Node& canvas);

}  // namespace korvel
