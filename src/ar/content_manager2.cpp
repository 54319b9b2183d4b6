/*
 * Runs the life of one open marker. TargetCreated() sets up the screen and starts the content
 * fetch, the tracking callbacks move the content between its 3D and 2D views, and OnCancel() takes
 * it all down through TargetDeleted(). mIsShowingMarkerData tells whether a marker is open and
 * isTracking3D whether its target is being tracked; late animation and tracking events check the
 * first before touching the buttons. The camera frame format is handled apart from this,
 * registered when the AR platform starts and again after each pause.
 */
#include "ar/content_manager2.h"

#include <algorithm>
#include <exception>

#include "ar/animations_manager.h"
#include "ar/scan_line.h"
#include "content/content_fetch.h"
#include "content/marker_downloads.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/rendering_switch.h"
#include "ocr/tesseract_driver.h"
#include "platform/content_server.h"
#include "platform/device.h"
#include "platform/http_client.h"
#include "widgets/content_widgets.h"
#include "widgets/face3d_manager.h"
#include "widgets/image_fullscreen_player.h"

namespace korvel {

void ContentManager2::awake() {
    // These events are class-wide and outlive this controller, while the handlers capture this.
    // The subscriptions therefore go into one bag that onDestroy() empties.
    subscriptions_ += ImageContent::showImageFullscreenRequestEvt.subscribe(
        [this](const std::shared_ptr<Texture2D>& texture) { ShowImageFullscreen(texture); });
    subscriptions_ += ImageFullscreenPlayer::hideImageFullscreenRequestEvt.subscribe(
        [this] { HideImageFullscreen(); });
    subscriptions_ += Click3D::showObjFullscreenRequestEvt.subscribe(
        [this](Node* obj, Node* model) { ShowFullscreenObject(obj, model); });
    subscriptions_ += AnimationsManager::animation2DFinished.subscribe([this] { ShowMarker(); });
    subscriptions_ += AnimationsManager::animation3DFinished.subscribe([this] { HideMarker(); });
    _tesseractDriver = std::make_shared<TesseractDriver>();
    TesseractDriver::Setup(_tesseractDriver, *this, [] {});
}

void ContentManager2::onDestroy() {
    subscriptions_.clear();
}

void ContentManager2::start() {
    if (!baseName.empty())
        appName = baseName;
    initTrackingManagerEvt.raise();
    hideGUI();
    if (fullscreenCamera)
        fullscreenCamera->node().setActive(false);
    setActive(playPauseAnimFs, false);
    // Set before the callbacks are registered, because OnARPlatformStarted() and OnPause() pass
    // this format to the platform.
    mPixelFormat = CameraPixelFormat::RGB888;
    if (ArPlatform* ar = world().service<ArPlatform>()) {
        subscriptions_ += ar->registerStartedCallback([this] { OnARPlatformStarted(); });
        subscriptions_ += ar->registerPauseCallback([this](bool paused) { OnPause(paused); });
    }
}

void ContentManager2::TargetCreated(const std::string& UTID) {
    currentMarker = UTID;
    log::info("detected new Marker: " + UTID);
    mIsShowingMarkerData = true;
    // Has to come before get_content(), which overwrites fetchedMarker_; the log line would
    // otherwise name the new marker instead of the cancelled one.
    cancelContentFetch();
    showGUI();
    if (animationsMng) {
        animationsMng->mDoAnimationTo2D = true;
        animationsMng->mDoAnimationTo3D = false;
        animationsMng->mIsShowingOverlay = true;
    }
    ShowScanLine(false);
    // Started once the screen is set up: a request that fails at once closes the marker from
    // inside this call, and nothing may reopen the controls after that close.
    contentFetch_ = startRoutine(get_content(currentMarker));
}

void ContentManager2::cancelContentFetch() {
    // The fetch that closes its own marker on an error is not cancelled by that close.
    const auto task = contentFetch_.lock();
    if (!task || task->finished || task->stopped || task->running)
        return;
    log::info("Content request of marker " + fetchedMarker_ +
              " cancelled: the marker is no longer open, its answer is dropped");
    stopRoutine(contentFetch_);
    contentFetch_ = {};
}

// A plain function, not a coroutine: its body runs while TargetCreated() evaluates the argument of
// startRoutine(), and the routine it returns is the one fetchContent() makes. Without an HTTP
// client the marker is thus closed again, and an empty routine returned, before anything is
// started.
Routine ContentManager2::get_content(std::string markerUID) {
    const ContentServer* server = world().service<ContentServer>();
    const Device* device = world().service<Device>();
    ContentSource source{server ? server->baseUrl : std::string{}, appName,
                         device ? device->deviceUniqueIdentifier() : std::string{}};
    if (server)
        source.timeoutSeconds = server->contentTimeoutSeconds;
    fetchedMarker_ = markerUID;
    // Opened before the client check so that the close in TargetDeleted() has its matching open on
    // the error path too.
    if (auto* downloads = world().service<MarkerDownloads>())
        downloads->open(markerUID);
    HttpClient* http = world().service<HttpClient>();
    if (!http) {
        log::error("Error happened during content creation");
        OnCancel(true);
        return {};
    }
    return fetchContent(*http, world().time(), std::move(source), std::move(markerUID), *this);
}

void ContentManager2::OnTrackingFound() {
    log::info("<color=yellow>OnTracking</color>----<color=green> Found </color>");
    // Recorded even when no marker is open, since ShowContainer() and HideImageFullscreen() later
    // choose their buttons by it.
    isTracking3D = true;
    if (mIsShowingMarkerData) {
        if (animationsMng && AugmentationObject)
            animationsMng->PlayAnimationTo3D(*AugmentationObject);
        setActive(AROptions, true);
    }
    if (AugmentationObject)
        setRenderingEnabledBelow(*AugmentationObject, true);
}

void ContentManager2::OnTrackingLost() {
    log::info("<color=yellow>OnTracking</color>----<color=red> LOST </color>");
    // A repeated loss, or one that no found came before, must not play the glide to 2D again or
    // bring the buttons back.
    if (!isTracking3D)
        return;
    isTracking3D = false;
    if (mIsShowingMarkerData) {
        if (animationsMng && AugmentationObject)
            animationsMng->PlayAnimationTo2D(*AugmentationObject);
        setActive(AROptions, true);
        setActive(reframeButton, true);
    }
    // Rendering is switched on for a loss as well: the content stays visible in its 2D view after
    // the target is out of sight.
    if (AugmentationObject)
        setRenderingEnabledBelow(*AugmentationObject, true);
}

void ContentManager2::OnCancel(bool error) {
    // TargetDeleted() ends with showGUI(), so hideGUI() has to follow it; in the other order the
    // controls would stay on a closed screen. The events and the hiding also run when no marker
    // was open.
    if (mIsShowingMarkerData)
        TargetDeleted();
    closeMarker.raise(error);
    hideGUI();
    setActive(pano_data, false);
    setActive(pano_error, false);
    setActive(pano_regles, false);
    setActive(pano_gagne, false);
    setActive(playPauseAnimFs, false);
    recoEnableEvt.raise();
}

void ContentManager2::TargetDeleted() {
    log::info("<color=red>TargetDeleted</color>");
    mIsShowingMarkerData = false;
    cancelContentFetch();
    if (auto* downloads = world().service<MarkerDownloads>())
        downloads->close();
    // Works on a copied list of references because detaching a child changes the parent's own
    // list. Each reference is tested again before use, as a child may be gone by then.
    auto destroyChildren = [this](Node& parent, bool switchOff) {
        std::vector<Ref<Node>> children;
        for (const auto& child : parent.children())
            children.emplace_back(*child);
        for (auto& child : children) {
            if (!child)
                continue;
            if (switchOff)
                child->setActive(false);
            world().destroy(*child);
        }
        // Detached at once so that the parent no longer lists them this frame.
        for (auto& child : children) {
            if (child)
                child->transform().setParent(nullptr, true);
        }
    };
    if (FS_OBJ_container && FS_OBJ_container->childCount() > 0) {
        destroyChildren(*FS_OBJ_container, false);
    }
    if (AugmentationObject)
        destroyChildren(*AugmentationObject, true);
    Face3DManager::GetInstance().closeAll();
    ShowScanLine(true);
    showGUI();
}

// Switches on one of the two marker buttons and leaves the other as it is; hideGUI() is what
// clears both. reframeButton is not touched here, so callers set it themselves.
void ContentManager2::showGUI() {
    setActive(cancelButton, true);
    setActive(playPauseAnimFs, false);
    setActive(AROptions, false);
    if (isMarkerShown) {
        setActive(backMarkerOFF, true);
    } else {
        setActive(backMarkerON, true);
    }
}

void ContentManager2::hideGUI() {
    setActive(cancelButton, false);
    setActive(reframeButton, false);
    setActive(AROptions, false);
    setActive(backMarkerON, false);
    setActive(backMarkerOFF, false);
}

void ContentManager2::ShowScanLine(bool show) {
    if (!scanLine)
        return;
    Renderer* renderer = scanLine->node().getComponent<Renderer>();
    if (!renderer)
        return;
    // Showing restarts the line's animation even if it was already visible; hiding leaves the
    // animation alone.
    if (show) {
        if (!renderer->enabled())
            renderer->setEnabled(true);
        scanLine->ResetAnimation();
    } else if (renderer->enabled()) {
        renderer->setEnabled(false);
    }
}

void ContentManager2::HideContainer() {
    log::info("========================= HideObject");
    setActive(AugmentationObject, false);
}

void ContentManager2::ShowContainer() {
    log::info("========================= ShowObject");
    setActive(AugmentationObject, true);
    // Without tracking the content is in its 2D view, so the buttons that showGUI() may have just
    // chosen are replaced: backMarkerON shows and backMarkerOFF does not.
    if (!isTracking3D) {
        setActive(AROptions, false);
        setActive(backMarkerOFF, false);
        setActive(backMarkerON, true);
    }
}

void ContentManager2::ShowImageFullscreen(const std::shared_ptr<Texture2D>&) {
    HideContainer();
    hideGUI();
}

void ContentManager2::HideImageFullscreen() {
    // ShowContainer() corrects the buttons for lost tracking, and showGUI() could undo part of
    // that if it ran second.
    showGUI();
    ShowContainer();
    setActive(reframeButton, !isTracking3D);
}

// A glide that ends after the marker was closed leaves the closed screen's controls hidden.
void ContentManager2::ShowMarker() {
    // The request goes out even when the marker is closed; only the buttons depend on an open one.
    showMarkerRequestEvt.raise();
    if (!mIsShowingMarkerData)
        return;
    setActive(backMarkerOFF, true);
    setActive(backMarkerON, false);
}

void ContentManager2::HideMarker() {
    hideMarkerRequestEvt.raise();
    if (!mIsShowingMarkerData)
        return;
    setActive(backMarkerOFF, false);
    setActive(backMarkerON, true);
}

void ContentManager2::ClickOnShowHideMarkerPlane() {
    addEventOnMarkerEvt.raise("1");
}

void ContentManager2::OnARPlatformStarted() {
    log::info("AR platform started");
    ArPlatform* ar = world().service<ArPlatform>();
    const std::string name(pixelFormatName(mPixelFormat));
    // A missing platform and a refused format end the same way, with mFormatRegistered false.
    // placeNamecard() copies that flag into a card when it places it, and later changes here are
    // not written to the card.
    if (ar && ar->setFrameFormat(mPixelFormat, true)) {
        log::info("Successfully registered pixel format " + name);
        mFormatRegistered = true;
    } else {
        log::error("\nFailed to register pixel format: " + name +
                   "\nThe format may be unsupported by your device.\nConsider using a different "
                   "pixel format.\n");
        mFormatRegistered = false;
    }
}

void ContentManager2::OnPause(bool paused) {
    if (paused) {
        log::info("App was paused");
        UnregisterFormat();
    } else {
        log::info("App was resumed");
        RegisterFormat();
    }
}

void ContentManager2::UnregisterFormat() {
    const std::string name(pixelFormatName(mPixelFormat));
    log::info("Unregistering camera pixel format " + name);
    if (ArPlatform* ar = world().service<ArPlatform>())
        ar->setFrameFormat(mPixelFormat, false);
    // Cleared whatever setFrameFormat() answered, so between pause and resume the flag says not
    // registered.
    mFormatRegistered = false;
}

void ContentManager2::RegisterFormat() {
    const std::string name(pixelFormatName(mPixelFormat));
    ArPlatform* ar = world().service<ArPlatform>();
    if (ar && ar->setFrameFormat(mPixelFormat, true)) {
        log::info("Successfully registered camera pixel format " + name);
        mFormatRegistered = true;
    } else {
        log::error("Failed to register camera pixel format " + name);
        mFormatRegistered = false;
    }
}

}  // namespace korvel
