#pragma once

#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "widgets/click_action_element.h"

namespace korvel {

class Face3DManager;
class Renderer;
class Texture2D;

// Base of every content widget: receives its layer's geometry and URLs through `init`, lays its
// node out over the marker (marker units), downloads the preview picture onto its image plane,
// and raises the two class-wide events the statistics recorder listens to.
class KorvelWidget : public ClickActionElement {
  public:
    using FinishLoadContentStat = OwnedEvent<KorvelWidget, const std::string&, const std::string&>;
    using EventOnContent = OwnedEvent<KorvelWidget, const std::string&, int>;
    using EventOnMarker = Event<int>;

    Ref<Node> errorOccurFlag;
    std::shared_ptr<Texture2D> noImageTexture;
    Ref<Node> widgetContainer;
    Ref<Renderer> imagePlane;
    std::string widgetUrl;
    bool requestAutoPlay = false;
    float inclinaison = 0.0f;
    float rotation = 0.0f;
    float elevation = 0.0f;
    float ratio = 0.0f;
    Face3DManager* faceMng = nullptr;
    float _sizeX = 0.0f;
    float _sizeY = 0.0f;
    bool toDelete = false;
    std::string bddid;
    static inline FinishLoadContentStat finishLoadContentEvent;
    static inline EventOnContent addEventOnContentEvt;

    void awake() override;
    void onDestroy() override;

    virtual void init(const std::string& bddid, const std::string& url, float posX, float posY,
                      float rotation, float sizeX, float sizeY, float inclinaison, float elevation,
                      bool requestAutoPlay, const std::string& widgetUrl);
    virtual Routine loadImage(std::string url, float posX, float posY, float rotation, float sizeX,
                              float sizeY, float inclinaison, float elevation);
    virtual void OnLoadImageFinish();

    void FinishLoadContent();
    void AddEventOnContent(int eventHappened);
};

}  // namespace korvel
