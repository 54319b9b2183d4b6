#pragma once

#include <functional>
#include <string>

#include "engine/core/event.h"
#include "engine/math/color.h"
#include "engine/tween/tween_handle.h"
#include "widgets/korvel_widget.h"

namespace korvel {

// The widget that carries the marker's own picture, laid exactly over the printed marker and
// invisible until the AR controller asks to show it; it then fades in, and out again on the
// controller's hide request.
class MarkerContent : public KorvelWidget {
  public:
    // The AR controller's show-marker and hide-marker requests, set in the widget's template
    // (the controller lives above the widgets).
    Event<>* showMarkerRequest = nullptr;
    Event<>* hideMarkerRequest = nullptr;

    static constexpr float kFadeSeconds = 0.5f;

    void awake() override;
    void onDestroy() override;
    void OnLoadImageFinish() override;
    // A tap on the marker picture does nothing.
    void TriggerAction() override {}

    // Same as the base with the elevation of the marker plane, just below the marker.
    void init(const std::string& bddid, const std::string& url_low, float posX, float posY,
              float rotation, float sizeX, float sizeY, float inclinaison, bool requestAutoPlay,
              const std::string& url);
    using KorvelWidget::init;

    Routine loadLODImages();
    void onClick_backMarkerON();
    void onClick_backMarkerOFF();

  private:
    void setPlaneColour(Color colour);
    void setRendererEnabled(bool enabled);
    // Fades the plane's alpha; a fade started later stops this one.
    void fadeTo(float alpha, std::function<void()> done);

    SubscriptionBag requests_;
    TweenHandle fade_;
};

}  // namespace korvel
