#pragma once

namespace korvel {

class ContentManager2;
class Node;
class World;

// The picture widgets of the AR screen and their fullscreen viewer: the templates "imageWidget"
// (preview plane, collider, loading indicator "waiting", error flag, placeholder "blank") and
// "markerWidget" (an alpha-blended plane faded by the controller's show and hide requests), and
// on `canvas` the viewer "ImageFullscreenPlayer" with its panel "imagePlayer": the picture
// "rawImage" fitted into its parent, inside the zoomed content "targetParent" of the scroll
// view's viewport "container", and the buttons "closeAll" and "Reset".
void buildImageWidgets(World& world, ContentManager2& manager, Node& canvas);

}  // namespace korvel
