#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/math/vector.h"
#include "engine/physics/collider.h"
#include "engine/scene/node.h"
#include "platform/http_request.h"
#include "widgets/korvel_widget.h"

namespace korvel {

class ContentManager2;
class DissolveManager;
class Menu3D;
class TextMesh;

// The widget of a "3D Object" layer: a placeholder on the marker until the model is wanted,
// then the model downloaded into the cache (once per GUID), imported, fitted into its slot and
// revealed; a tap on the model opens it in the fullscreen 3D view.
class Click3D : public KorvelWidget {
  public:
    // (container, target, standard, callback): fit a loaded model into its slot.
    using UpdateBoundingBox = OwnedEvent<Click3D, Node*, Node*, Node*, std::function<void()>>;
    // (faceContainer, fullScreenObject): show a model in the fullscreen 3D view.
    using ShowObjInFullscreen = OwnedEvent<Click3D, Node*, Node*>;
    using ProgressCallback = std::function<void(float)>;

    float closeMenuAfterXSeconds = 5.0f;
    std::string GUID;
    Ref<Node> container;
    Ref<Node> closeButton;
    Ref<Node> face;
    Ref<Node> faceContainer;
    Ref<Node> fullScreenObject;
    Ref<Node> RACubeStandard;
    Ref<Menu3D> controlPanel;
    Ref<Node> gears;
    Ref<Node> CameraOBJContainer;
    Ref<TextMesh> text3d;
    int ID = 0;
    Ref<DissolveManager> dissolveEffectMng;
    Ref<Collider> collider3D;
    Vector3 unparentPosition;
    bool hasBeenDownloaded = false;
    static inline std::string OUTPUT_PATH;
    bool isDownloading = false;
    std::string pathDownloading;
    std::string outputFile;
    std::string outputPath;
    static inline UpdateBoundingBox update3DWithBoundingBoxRequest;
    static inline ShowObjInFullscreen showObjFullscreenRequestEvt;
    // The fullscreen 3D view closed; only the AR controller, which closes it, raises it.
    static inline OwnedEvent<ContentManager2> fullscreenClosedEvt;
    RoutineHandle loadingTask;
    ProgressCallback progressCallback;

    void awake() override;
    void update() override;
    void onDestroy() override;

    void init(const std::string& bddid, const std::string& url, float posX, float posY,
              float rotation, float sizeX, float sizeY, float inclinaison, float elevation,
              bool requestAutoPlay, const std::string& widgetUrl) override;
    void autoPlay();
    // Back to the placeholder: the loaded model's slot and its fullscreen copy are hidden.
    virtual void close();
    void Show3DMenu();
    void ShowElementInFullscreen();
    // Asks the fullscreen 3D view to show `model`, a hidden copy of a model, for this widget.
    void ShowModelInFullscreen(Node& model);
    void CloseFullscreen();
    Routine loadIMP(std::string url);
    void LoadObj();
    void ImporterFinishedLoading(Node* loadedObj);
    void SetRotationAndInclinaison();
    void TriggerAction() override;

  private:
    Routine menuRoutine();
    // Names the cache folder and files of this GUID; false (and the error shown) when the GUID
    // cannot name a folder inside the cache.
    bool prepareFolder(const std::string& url);
    // True when the folder holds the model of `url`, whose import then starts.
    bool loadCachedModel(const std::string& url);
    bool makeFreshFolder();
    void finishDownload(const HttpRequest& request);
    // Shows the error flag and stops taps; the widget stays as it is.
    void showError();
    // The download failed or was refused: nothing of it stays in the cache.
    void failDownload(const std::string& why);
    void releaseFolder();

    // The downloaded body waits here, beside its final name, until it imported.
    std::filesystem::path partFile_;
    std::filesystem::path urlFile_;
    // The file the importer reads: the fresh download or the cached model.
    std::filesystem::path loadingFile_;
    std::string downloadUrl_;
    bool ownsFolder_ = false;
    // This widget made the folder afresh: a model cached before is never deleted by it.
    bool freshDownload_ = false;
    Subscription closeSubscription_;
};

// The text of a download's progress (0..1): " 05 %", " 100 %".
std::string downloadPercentText(float progress);

}  // namespace korvel
