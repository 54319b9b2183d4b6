#pragma once

#include <functional>
#include <memory>
#include <string>

#include "widgets/click_audio.h"
#include "widgets/click_me_chroma.h"
#include "widgets/click_video.h"
#include "widgets/image_content.h"
#include "widgets/korvel_widget.h"
#include "widgets/marker_content.h"

namespace korvel {

// Widgets of the content kinds, with the fields the placement sets before `init`. Their own
// media handling comes with each kind; until then a tap only reports the widget.
class TappableWidget : public KorvelWidget {
  public:
    void TriggerAction() override;
};

class ActionContent : public TappableWidget {};

class Click3D : public TappableWidget {
  public:
    // (container, target, standard, callback): fit a loaded model into its slot.
    using UpdateBoundingBox = Event<Node*, Node*, Node*, std::function<void()>>;
    // (faceContainer, fullScreenObject): show a model in the fullscreen 3D view.
    using ShowObjInFullscreen = Event<Node*, Node*>;

    int ID = 0;
    std::string GUID;
    Ref<Node> container;
    Ref<Node> faceContainer;
    Ref<Node> fullScreenObject;
    bool isDownloading = false;
    static inline UpdateBoundingBox update3DWithBoundingBoxRequest;
    static inline ShowObjInFullscreen showObjFullscreenRequestEvt;

    // Back to the placeholder: the loaded model's slot and its fullscreen copy are hidden.
    virtual void close();
};

class VCFContent : public TappableWidget {
  public:
    std::string GUID;
    std::string url;
    Ref<Node> panelAjoutContactOK;
};

}  // namespace korvel
