#pragma once

#include <string>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/scene/object.h"
#include "widgets/korvel_widget.h"

namespace korvel {

class MeshRenderer;
class VideoPlayer;

// The widget of a video filmed before a coloured screen: the colour is keyed out by the mesh's
// material, so that only the subject stands on the marker. It plays as soon as it is prepared
// and a tap after its end plays it again; no control panel, no fullscreen.
class ClickMeChroma : public KorvelWidget {
  public:
    int vidWidth = 0;
    int vidHeight = 0;
    Ref<VideoPlayer> videoPlayer;
    Ref<Node> waiting;
    Ref<Node> playerChromakey;
    bool isLooping = false;
    bool initialized = false;
    std::string chromaColor;
    float chromaTolerance = 0.0f;
    Ref<MeshRenderer> rendererVideo;

    void awake() override;
    void update() override;
    void onDestroy() override;
    void OnLoadImageFinish() override;
    void TriggerAction() override;

    Routine prepareVideo_IMP();
    Routine playChromakey();
    void VideoPrepared(VideoPlayer& vp);
    void VideoLoopingPoint(VideoPlayer& vp);

  private:
    void fail(const std::string& message);
    void showPoster(bool shown);
    void setCollider(bool enabled);

    SubscriptionBag playerSubscriptions_;
};

}  // namespace korvel
