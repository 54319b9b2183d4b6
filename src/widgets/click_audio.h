#pragma once

#include <string>

#include "engine/core/routine.h"
#include "engine/physics/collider.h"
#include "engine/scene/object.h"
#include "widgets/korvel_widget.h"

namespace korvel {

class AudioSource;

// The widget of a sound: a picture on the marker with a play icon; a tap plays the downloaded
// MP3 from its beginning, or pauses it while it plays.
class ClickAudio : public KorvelWidget {
  public:
    Ref<Node> playButtonOnPause;
    std::string image;
    Ref<AudioSource> audioPlayer;
    // The play icon's own collider: a tap on it plays the sound as a tap on the widget does,
    // which is what starts it while the icon is shown and the widget's collider is off.
    Ref<Collider> playButtonCollider;

    void awake() override;
    void onEnable() override;
    void OnLoadImageFinish() override;
    void TriggerAction() override;
    void TriggerWidgetAction(Collider* collider) override;

    Routine LoadAudio();
    void playAudio();
    void pauseAudio();
    void audioOn();
    void audioOff();

  private:
    void showError(const std::string& message);
    bool loaded_ = false;
};

}  // namespace korvel
