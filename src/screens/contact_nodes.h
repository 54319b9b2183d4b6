#pragma once

namespace korvel {

class ContentManager2;
class Node;

// The vCard widget's template and the panel that confirms an added contact, on the AR screen's
// controller and canvas.
void buildContactNodes(ContentManager2& manager, Node& canvas);

}  // namespace korvel
