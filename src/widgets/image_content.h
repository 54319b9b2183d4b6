#pragma once

#include <memory>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "widgets/korvel_widget.h"

namespace korvel {

class Texture2D;

// The widget of a picture layer: shows the preview first, then downloads the full picture and
// swaps it in; a tap opens the picture in the fullscreen viewer.
class ImageContent : public KorvelWidget {
  public:
    using ShowImageInFullscreen = OwnedEvent<ImageContent, const std::shared_ptr<Texture2D>&>;

    // Shown while the full picture downloads.
    Ref<Node> waiting;
    // Asks the fullscreen viewer (and the AR controller) to show a picture.
    static inline ShowImageInFullscreen showImageFullscreenRequestEvt;

    void awake() override;
    void onDestroy() override;
    void OnLoadImageFinish() override;
    void TriggerAction() override;

    void Fullscreen();
    void CloseFullscreen();
    Routine loadLODImages();

  private:
    // Held only while this widget's picture is open in the viewer, so that a close is counted
    // once per opening and never reaches a destroyed widget.
    Subscription viewerClosed_;
};

}  // namespace korvel
