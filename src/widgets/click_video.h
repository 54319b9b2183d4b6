#pragma once

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/physics/collider.h"
#include "engine/scene/object.h"
#include "widgets/korvel_widget.h"

namespace korvel {

class FullscreenVideoPlayer;
class Menu3D;
class MeshRenderer;
class RawImage;
class VideoPlayer;

// The widget of a plain video on the marker: its poster, the video streamed onto a mesh of the
// widget, and a pop-up control panel (play, pause, sound on, sound off, fullscreen). Fullscreen
// playback hands the same player to the fullscreen video player, so the video goes on where it
// was when the view closes.
class ClickVideo : public KorvelWidget {
  public:
    float closeMenuAfterXSeconds = 5.0f;
    bool isMarkedForDestroy = false;
    bool initialized = false;
    Ref<Node> playButtonOnPause;
    Ref<Node> waiting;
    Ref<Collider> colliderPlay;
    Ref<Collider> colliderPause;
    Ref<Collider> colliderSoundOn;
    Ref<Collider> colliderSoundOff;
    Ref<Node> fullscreenVideoPlayer;
    Ref<RawImage> video_Raw;
    int vidWidth = 0;
    int vidHeight = 0;
    Ref<VideoPlayer> playerCtrl3D;
    Ref<Menu3D> controlPanel;
    Ref<FullscreenVideoPlayer> fsvp;
    Ref<Node> GO_playerContainer;
    bool isLooping = false;
    Ref<MeshRenderer> rendererVideo;

    void awake() override;
    void onEnable() override;
    void update() override;
    void onDestroy() override;
    void OnLoadImageFinish() override;

    void TriggerAction() override;
    void TriggerWidgetAction(Collider* collider) override;

    void sideBarPlay();
    void sideBarPause();
    void SetSoundOn();
    void SetSoundOff();
    void ShowVideoInFullscreen();
    void CloseVideoFullscreen();
    void Close();

    Routine prepareVideo_IMP(bool play);
    Routine playVideo();
    Routine PopMenu();
    Routine showInFullscreen();

    void VideoPrepared(VideoPlayer& vp);
    void VideoLoopingPoint(VideoPlayer& vp);

    // The player could not open or play the video: the widget shows its error and stays put.
    bool failed() const { return failed_; }

  private:
    void VideoFailed(VideoPlayer& vp, const std::string& message);
    bool panelOpen() const;
    void showPoster(bool shown);
    void setNodeActive(const Ref<Collider>& collider, bool active);
    void raiseStartEvents();
    void setVideoRenderer(bool enabled);

    SubscriptionBag playerSubscriptions_;
    SubscriptionBag fullscreenSubscriptions_;
    Subscription closeSubscription_;
    bool failed_ = false;
};

}  // namespace korvel
