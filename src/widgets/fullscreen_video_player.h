#pragma once

#include <functional>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/core/screen.h"
#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class ClickVideo;
class DynamicObject;
class Node;
class RawImage;
class Slider;
class VideoPlayer;

// What the fullscreen player asks of the AR controller: hiding its GUI while the view is open
// and showing it again afterwards. The screen that builds both wires the two calls.
struct ArGuiSwitch {
    std::function<void()> hideGUI;
    std::function<void()> showGUI;
};

// Shows a video widget's player over the whole screen, with a set of controls for portrait and
// one for landscape (play and pause, volume, seek bar, a sliding panel). It owns no player: the
// widget lends its own, and gets it back, still playing, when the view closes.
class FullscreenVideoPlayer : public Behaviour {
  public:
    using EmptyAction = Event<>;

    Ref<Node> landScapeObject;
    Ref<Node> portraitObject;
    Ref<VideoPlayer> videoPlayer;
    Ref<ClickVideo> widgetVideo;
    Ref<Node> root;
    Ref<RawImage> videoRawImage;
    Ref<Slider> sliderLandscape;
    Ref<Slider> sliderPortrait;
    Ref<Slider> seekBarLandscape;
    Ref<Slider> seekBarPortrait;
    Ref<Node> playButtonLandscape;
    Ref<Node> playButtonPortrait;
    Ref<Node> pauseButtonLandscape;
    Ref<Node> pauseButtonPortrait;
    Ref<DynamicObject> panelLandscape;
    Ref<DynamicObject> panelPortrait;
    ArGuiSwitch contentManager;
    bool isLandscape = true;
    EmptyAction playVideoFullscreenEvt;
    EmptyAction pauseVideoFullscreenEvt;
    static inline OwnedEvent<FullscreenVideoPlayer> hideVideoFullscreenRequestEvt;

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onDestroy() override;

    void playVideoLandscape();
    void playVideoPortrait();
    Routine playVideo();
    void ShowLandscapeUI();
    void ShowPortraitUI();
    void UpdateOrientation(DeviceOrientation orientation);
    void UpdateResolution(Vector2 resolution);
    void play();
    void pause();
    void setVolume();
    void Mute();
    void setFrame();
    void hideShowPanel();
    void closeAll();
    void cleanVideoPlayer();

    // The view is open (between a widget's hand-off and closeAll).
    bool isOpen() const { return open_; }

  private:
    bool playing() const;
    double playedFraction() const;
    void listenToSeekBar(Slider& bar);
    void setPlayButtons(bool playShown);

    Subscription orientationSubscription_;
    Subscription resolutionSubscription_;
    Subscription seekSubscription_;
    bool open_ = false;
};

}  // namespace korvel
