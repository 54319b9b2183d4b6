#pragma once

#include <memory>

#include "engine/core/event.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class AspectRatioFitter;
class RawImage;
class Texture2D;
class ZoomAndDragUI;

// The fullscreen picture viewer of the AR screen: shows the picture a widget asks for, fitted
// into the screen, with pinch-zoom and drag. It tells the AR controller and the widget when it
// closes.
class ImageFullscreenPlayer : public Behaviour {
  public:
    // The panel, shown while a picture is open.
    Ref<Node> imagePlayer;
    Ref<RawImage> rawImage;
    // The AR controller; set in the screen, not read.
    Ref<Behaviour> contentManager;
    Ref<ZoomAndDragUI> zoomAndDrag;
    // The fitter on `rawImage`, looked up at creation.
    Ref<AspectRatioFitter> rawImageARF;
    static inline OwnedEvent<ImageFullscreenPlayer> hideImageFullscreenRequestEvt;

    void awake() override;
    void start() override;
    void onDestroy() override;

    void ShowFullscreen(const std::shared_ptr<Texture2D>& tex);
    // Bound to the close button.
    void closeAll();
    // Bound to the reset button: zoom and position back to the start.
    void Reset();

  private:
    Subscription showRequest_;
};

}  // namespace korvel
