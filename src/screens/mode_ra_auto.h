#pragma once

#include <string>

#include "engine/scene/object.h"

namespace korvel {

class AnimationsManager;
class CloudTrackableEventHandler;
class ContentManager2;
class Node;
class World;

// The nodes of the AR screen that the host and its tests reach for; each handle turns null
// when its node or behaviour is destroyed, as when the screen is unloaded.
struct ArScreen {
    Ref<Node> arCamera;
    Ref<Node> imageTarget;
    Ref<Node> augmentation;
    Ref<ContentManager2> manager;
    Ref<CloudTrackableEventHandler> trackableHandler;
    Ref<AnimationsManager> animations;
    // The screen-space canvas of the overlay controls, where the UI around the AR view goes.
    Ref<Node> canvas;
};

// Builds the AR screen "MODE_RA_AUTO" into the world: the AR camera with its session and scan
// line, the image target with the augmentation root below it, the controller with its widget
// templates, the overlay controls, the game and e-mail panels and the fullscreen 3D view. Nodes
// that a controller field references carry that field's name ("cancelButton",
// "reframeButton", ...), so that scripts press them by name. The cancel control closes the
// open marker and resumes scanning.
ArScreen buildModeRaAuto(World& world, const std::string& appName);

}  // namespace korvel
