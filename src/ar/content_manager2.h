#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/content_fetch_target.h"
#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"
#include "engine/scene/node_template.h"
#include "platform/ar_platform.h"
#include "widgets/click3d.h"

namespace korvel {

class Animation;
class AnimationsManager;
class Button;
class Camera;
class GrattageScript;
class Label;
class MarkerManager;
struct MarkerLayer;
class RawImage;
class ScanLine;
class TesseractDriver;
class Texture2D;

// The controller of the AR screen: opens a recognised marker, fetches and places its content,
// follows the tracking state and closes the marker again. Its class-wide events tell the rest
// of the system (statistics, widgets) what happens to the marker.
class ContentManager2 : public Behaviour, public ContentFetchTarget {
  public:
    using EmptyAction = Event<>;
    using UpdateBoundingBox = Event<Node*, Node*, Node*, std::function<void()>>;
    using AddContentStat = Event<const std::string&, const std::string&, const std::string&>;
    using FindMarker = Event<const std::string&, const std::string&>;
    using CloseMarker = Event<bool>;
    using EventOnMarker = Event<const std::string&>;

    // A marker with more layers gets only its first ones: each layer is a widget with its own
    // downloads, and a hostile description must not exhaust the phone.
    static constexpr std::size_t kMaxPlacedLayers = 200;

    static inline std::string baseName;
    Ref<Camera> arCamera;
    Ref<Camera> fullscreenCamera;
    std::shared_ptr<TesseractDriver> _tesseractDriver;
    Ref<Label> debugOCRText;
    Ref<RawImage> debugNameCard;
    Ref<RawImage> debugNameCard2;
    Ref<RawImage> debugNameCard3;
    CameraPixelFormat mPixelFormat = CameraPixelFormat::UNKNOWN_FORMAT;
    bool mAccessCameraImage = true;
    bool mFormatRegistered = false;
    Ref<Node> AugmentationObject;
    Ref<ScanLine> scanLine;
    Ref<AnimationsManager> animationsMng;
    Ref<Node> panelAjoutContactOK;
    bool isMarkerShown = false;
    std::string appName;
    NodeTemplate markerWidget;
    NodeTemplate namecardWidget;
    NodeTemplate vcfWidget;
    NodeTemplate actionWidget;
    NodeTemplate jeuWidget;
    NodeTemplate imageWidget;
    NodeTemplate videoWidget;
    NodeTemplate audioWidget;
    NodeTemplate chromaKeyWidget;
    Ref<Node> playPauseAnimFs;
    Ref<Button> playAnimFs;
    Ref<Button> pauseAnimFs;
    Ref<RawImage> videoPlayer_RAW;
    Ref<Node> fullscreenVideoPlayer;
    NodeTemplate objectWidget;
    Ref<Node> CameraOBJContainer;
    Ref<Node> FS_OBJ_container;
    Ref<Node> closeButton;
    Ref<Node> AROptions;
    Ref<Node> backMarkerON;
    Ref<Node> backMarkerOFF;
    Ref<Node> sphereCloseUp;
    Ref<Node> cubeEtalon;
    Ref<Node> cancelButton;
    Ref<Node> reframeButton;
    Ref<Node> fullscreen3DObject;
    Ref<Node> emailPanel;
    Ref<Label> emailPanel_mail;
    Ref<Label> emailPanel_text;
    Ref<Button> emailPanel_button;
    bool mIsShowingMarkerData = false;
    std::string currentMarker;
    bool isTracking3D = false;
    std::vector<Ref<Animation>> animations;
    Ref<Node> pano_regles;
    Ref<Node> pano_data;
    Ref<Node> pano_error;
    Ref<Node> pano_gagne;

    static inline EmptyAction recoEnableEvt;
    static inline EmptyAction initTrackingManagerEvt;
    static inline EmptyAction showMarkerRequestEvt;
    static inline EmptyAction hideMarkerRequestEvt;
    // The widget that opened the view listens to its closing.
    static inline OwnedEvent<ContentManager2>& close3DFullscreen = Click3D::fullscreenClosedEvt;
    static inline UpdateBoundingBox updateFullscreenWithBoundingBoxRequest;
    static inline AddContentStat addContentToMarker;
    static inline CloseMarker closeMarker;
    static inline FindMarker findMarker;
    static inline EventOnMarker addEventOnMarkerEvt;

    void awake() override;
    void start() override;
    void onDestroy() override;

    void TargetCreated(const std::string& UTID);
    Routine get_content(std::string markerUID);
    void placeContent(MarkerManager& mng, const std::string& markerUID, bool addMarker) override;
    void placeNamecard(const std::string& markerUID, const MarkerData& marker,
                       const NamecardLayout& layout) override;

    void OnTrackingFound();
    void OnTrackingLost();
    void OnCancel() { OnCancel(false); }
    void OnCancel(bool error) override;
    void TargetDeleted();
    void showGUI();
    void hideGUI();
    void ShowScanLine(bool show);
    void HideContainer();
    void ShowMarker();
    void HideMarker();
    void ClickOnShowHideMarkerPlane();
    void ShowImageFullscreen(const std::shared_ptr<Texture2D>& texture);
    void HideImageFullscreen();

    // The fullscreen 3D view: `obj` is the requesting widget's node, `fullScreenObject` the
    // model shown.
    void ShowFullscreenObject(Node* obj, Node* fullScreenObject);
    void close3DFS();
    void PlayAnimation();
    void PauseAnimation();

    void OnARPlatformStarted();
    void OnPause(bool paused);
    void RegisterFormat();
    void UnregisterFormat();

  private:
    void ShowContainer();
    // Plays or pauses every animation of the fullscreen model and swaps the play/pause buttons.
    void setAnimationsPlaying(bool playing);
    // Stops the content fetch of the marker that was open, if it still runs: its request is
    // cancelled and its answer never placed.
    void cancelContentFetch();
    // Sets the uniform scale of the augmentation root's parent, or gives it back the scale the
    // scene gave it when `scale` is absent.
    void applyParentScale(std::optional<float> scale);
    void placeGame(const MarkerLayer& layer, const std::string& markerUID,
                   const std::function<void(GrattageScript&, const std::string&)>& init);
    static void setActive(const Ref<Node>& node, bool active) {
        if (node)
            node->setActive(active);
    }

    SubscriptionBag subscriptions_;
    std::optional<Vector3> sceneParentScale_;
    RoutineHandle contentFetch_;
    std::string fetchedMarker_;
};

}  // namespace korvel
