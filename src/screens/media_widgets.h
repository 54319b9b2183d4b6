#pragma once

#include <memory>

#include "engine/scene/node_template.h"

namespace korvel {

class ContentManager2;
class FullscreenVideoPlayer;
class Node;
class Texture2D;

// The template of the chroma-key video widget: the keyed video mesh with its player and audio
// source, the poster plane, the loading indicator and the collider.
NodeTemplate chromaKeyWidgetTemplate(std::shared_ptr<Texture2D> placeholder);

// The templates of the video, chroma-key video and sound widgets, set on the AR controller.
void setMediaWidgetTemplates(ContentManager2& manager, std::shared_ptr<Texture2D> placeholder);

// The fullscreen video player's view on the AR screen's canvas, closed until a video widget
// opens it: the picture, a portrait and a landscape set of controls, and a close button. Nodes
// carry the name of the player's field they fill; buttons without a field are named after the
// operation they call.
FullscreenVideoPlayer& buildFullscreenVideoPlayer(Node& canvas, ContentManager2& manager);

}  // namespace korvel
