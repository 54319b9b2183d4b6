#pragma once

namespace korvel {

class Node;

// Enables or disables every renderer, collider and UI canvas of the node and its descendants,
// inactive ones included, as content is shown and hidden without deactivating its nodes.
void setRenderingEnabledBelow(Node& node, bool enabled);

}  // namespace korvel
