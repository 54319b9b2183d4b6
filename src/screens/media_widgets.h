#pragma once

#include <memory>

namespace korvel {

class ContentManager2;
class FullscreenVideoPlayer;
class Node;
class Texture2D;

// The templates of the video, chroma-key video and sound widgets, set on the AR controller.
void setMediaWidgetTemplates(ContentManager2& manager, std::shared_ptr<Texture2D> placeholder);

// The fullscreen video player's view on the AR screen's canvas, closed until a video widget
// opens it: the picture, a portrait and a landscape set of controls, and a close button. Nodes
// carry the name of the player's field they fill; buttons without a field are named after the
// operation they call.
FullscreenVideoPlayer& buildFullscreenVideoPlayer(Node& canvas, ContentManager2& manager);

}  // namespace korvel
