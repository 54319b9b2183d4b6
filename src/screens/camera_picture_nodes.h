#pragma once

#include "engine/scene/node.h"

namespace korvel {

// The camera picture behind everything the AR camera shows ("BackgroundPlane", a child of the
// camera), the message shown when the AR platform cannot start, the upload of that picture and
// the overlay button that sends it.
void buildCameraPictureNodes(Node& cameraNode, Node& canvas);

}  // namespace korvel
