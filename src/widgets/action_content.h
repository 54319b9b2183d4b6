#pragma once

#include "widgets/korvel_widget.h"

namespace korvel {

// The widget of an "Action" layer: a picture on the marker that opens the layer's link with
// the system's handler when tapped.
class ActionContent : public KorvelWidget {
  public:
    void awake() override;
    void OnLoadImageFinish() override;
    void TriggerAction() override;
};

}  // namespace korvel
