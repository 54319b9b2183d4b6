/*
 * Brings a 3D model from its address into the scene, by way of a cache folder on disk. init lays
 * out the slot, and autoPlay, called by init or by a tap, starts loadIMP, which imports the cached
 * file or downloads one first. The importer answers later in ImporterFinishedLoading, which keeps
 * the file, makes the hidden fullscreen copy and goes on to SetRotationAndInclinaison, directly or
 * through the fitter. The claim in busyFolders is held from before the cache check until the
 * import or a failure ends; a way out that skipped releaseFolder would leave other widgets of that
 * GUID waiting.
 */
#include "widgets/click3d.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/quaternion.h"
#include "engine/physics/box_collider.h"
#include "engine/render/text_mesh.h"
#include "platform/app_folders.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/model_importer.h"
#include "widgets/dissolve_manager.h"
#include "widgets/menu3d.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

// Cache folders a widget is downloading into or importing from: a second widget of the same
// GUID waits for the first instead of clearing the folder under it.
std::set<fs::path>& busyFolders() {
    static std::set<fs::path> folders;
    return folders;
}

void show(const Ref<Node>& node, bool shown) {
    if (node)
        node->setActive(shown);
}

// A square screen counts as portrait: 1000 by 1000 gives 21, as 1080 by 1920 does, while 1920 by
// 1080 gives 20.
int orientationCode(const World& world) {
    return world.screen().height() >= world.screen().width() ? 21 : 20;
}

// A model that an earlier download left complete: a real folder (not a link), the model file
// beside the address it was downloaded from, and that address is the one asked for now.
bool cachedModel(const fs::path& folder, const fs::path& file, const fs::path& urlFile,
                 const std::string& url) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link in place of the folder or of a file fails
    // the test. With the error argument, a missing path fails it too instead of throwing.
    if (!fs::is_directory(fs::symlink_status(folder, error)) ||
        !fs::is_regular_file(fs::symlink_status(file, error)) ||
        !fs::is_regular_file(fs::symlink_status(urlFile, error)))
        return false;
    const std::optional<std::string> recorded = readFileText(urlFile);
    return recorded && *recorded == url;
}

bool success(const HttpRequest& request) {
    return request.error().empty() && request.responseCode() >= 200 && request.responseCode() < 300;
}

}  // namespace

std::string downloadPercentText(float progress) {
    // A progress that is not finite counts as 0, since converting it to int would be undefined.
    // The cast drops the fraction: 0.057 gives 5.7 and then " 05 %", and 0.999 still shows " 99
    // %".
    const float percent = std::isfinite(progress) ? progress * 100.0f : 0.0f;
    char text[32];
    std::snprintf(text, sizeof text, " %02d %%", static_cast<int>(percent));
    return text;
}

void Click3D::awake() {
    dissolveEffectMng = node().getComponent<DissolveManager>();
    KorvelWidget::awake();
    hasBeenDownloaded = false;
    if (widgetContainer)
        collider3D = widgetContainer->getComponent<Collider>();
    show(gears, false);
    if (text3d)
        text3d->node().setActive(false);
    if (controlPanel)
        controlPanel->node().setActive(false);
    isDownloading = false;
}

// The unnamed second parameter is ignored: the model's address is widgetUrl_. The error flag's
// position and the scales of the panel, gears and text are changed relative to their current
// values, so a second call would scale them again.
void Click3D::init(const std::string& bddid_, const std::string&, float posX, float posY,
                   float rotation_, float sizeX, float sizeY, float inclinaison_, float elevation_,
                   bool requestAutoPlay_, const std::string& widgetUrl_) {
    inclinaison = inclinaison_;
    rotation = rotation_;
    requestAutoPlay = requestAutoPlay_;
    elevation = elevation_;
    bddid = bddid_;
    // A layer without a size has no slot: it is flagged like a layer without a model, and laid
    // out as a unit square so that no scale becomes infinite.
    const bool sized = std::isfinite(sizeX) && std::isfinite(sizeY) && sizeX > 0.0f && sizeY > 0.0f;
    if (!sized) {
        log::warning("3D layer " + bddid + " has no size, its model is not loaded");
        sizeX = 1.0f;
        sizeY = 1.0f;
    }
    // A layer of 2 by 1 gives 0.5: the box below becomes (2, 2, 1), its y taking the longer side,
    // and moves to (-1, 0, 0.5). The container's z scale becomes 2, and the shrunk nodes double
    // their y scale.
    ratio = sizeY / sizeX;
    if (widgetUrl_.empty() || !sized) {
        show(errorOccurFlag, true);
        if (collider3D)
            collider3D->setEnabled(false);
        if (text3d)
            text3d->node().setActive(false);
        show(gears, false);
        requestAutoPlay = false;
    }
    if (!widgetUrl_.empty())
        widgetUrl = widgetUrl_;

    transform().setLocalPosition({posX, elevation, posY});
    if (widgetContainer) {
        Transform& box = widgetContainer->transform();
        box.setLocalScale({sizeX, ratio > 1.0f ? sizeY : sizeX, sizeY});
        box.setLocalPosition({-sizeX * 0.5f, 0.0f, sizeY * 0.5f});
    }
    if (container) {
        const Vector3 s = container->transform().localScale();
        container->transform().setLocalScale({s.x, s.y, 1.0f / ratio});
    }
    if (errorOccurFlag) {
        const Vector3 p = errorOccurFlag->transform().localPosition();
        errorOccurFlag->transform().setLocalPosition({p.x * sizeX, p.y * sizeY, p.z});
    }
    auto shrink = [this](Node* n) {
        if (!n)
            return;
        const Vector3 s = n->transform().localScale();
        n->transform().setLocalScale({s.x, s.y / ratio, s.z});
    };
    shrink(controlPanel ? &controlPanel->node() : nullptr);
    shrink(gears.get());
    shrink(text3d ? &text3d->node() : nullptr);
    if (face && widgetContainer) {
        // Without a parent, the local position is the place in the scene. It is recorded here so
        // that ImporterFinishedLoading can put the face back there before the model is fitted.
        face->transform().setParent(nullptr, true);
        unparentPosition = face->transform().localPosition();
        face->transform().setParent(&widgetContainer->transform(), true);
    }
    // This comes last because autoPlay reads widgetUrl, set above. A layer flagged for a missing
    // size or address has had the request cleared and does not start.
    if (requestAutoPlay)
        autoPlay();
}

void Click3D::autoPlay() {
    AddEventOnContent(1);
    AddEventOnContent(orientationCode(world()));
    requestAutoPlay = false;
    show(gears, false);
    // Set before the routine starts, so that TriggerAction ignores taps from here on and no second
    // download begins.
    isDownloading = true;
    show(container, false);
    if (text3d) {
        text3d->text = "0 %";
        text3d->node().setActive(true);
    }
    loadingTask = startRoutine(loadIMP(widgetUrl));
}

Routine Click3D::loadIMP(std::string url) {
    if (!prepareFolder(url))
        co_return;
    // Keep the insert right after this wait: a suspension between the two would let another widget
    // claim the same folder.
    co_await until([this] { return !busyFolders().contains(outputPath); });
    busyFolders().insert(outputPath);
    // Tells releaseFolder that the claim is this widget's. A widget destroyed while still waiting
    // has it false and leaves the other widget's claim in place.
    ownsFolder_ = true;
    // Both cases end the routine, but not alike: a cached import keeps the claim until
    // ImporterFinishedLoading, while a folder that cannot be made has already gone through
    // failDownload.
    if (loadCachedModel(url) || !makeFreshFolder())
        co_return;
    HttpClient* http = world().service<HttpClient>();
    if (!http) {
        failDownload("no HTTP client");
        co_return;
    }
    HttpRequest request = http->getBytes(url);
    while (!request.isDone()) {
        // "0 %" stays until the first bytes arrive.
        if (text3d && request.downloadProgress() > 0.0f)
            text3d->text = downloadPercentText(request.downloadProgress());
        co_await nextFrame();
    }
    finishDownload(request);
}

// For the GUID "abc" the folder is "abc" in the temporary cache, with abc.fbx for the model and
// abc.url for its address. Nothing is claimed yet when this fails, so clearing isDownloading is
// enough to end the attempt.
bool Click3D::prepareFolder(const std::string& url) {
    const AppFolders* folders = world().service<AppFolders>();
    const std::optional<fs::path> folder =
        folders ? safeChildPath(folders->temporaryCachePath, GUID) : std::nullopt;
    if (!folder) {
        log::warning("3D layer " + bddid + ": " +
                     (folders ? "its GUID \"" + GUID + "\" cannot name a cache folder"
                              : std::string("no cache folder")) +
                     ", the model is not downloaded");
        showError();
        isDownloading = false;
        return false;
    }
    outputPath = folder->string();
    pathDownloading = outputPath;
    outputFile = (*folder / (GUID + ".fbx")).string();
    partFile_ = hiddenSibling(outputFile, "");
    urlFile_ = *folder / (GUID + ".url");
    downloadUrl_ = url;
    // Stays false through a cached import, so that onDestroy does not delete a good cached model
    // in the middle of it.
    freshDownload_ = false;
    return true;
}

bool Click3D::loadCachedModel(const std::string& url) {
    if (!cachedModel(outputPath, outputFile, urlFile_, url))
        return false;
    log::info("PATH DETECTED ");
    loadingFile_ = outputFile;
    try {
        // If this throws, the importer's callback will not come to release the folder, so the
        // handler does it. The result is still true: the cached files stay and no download
        // follows.
        LoadObj();
    } catch (const std::exception&) {
        isDownloading = false;
        releaseFolder();
    }
    return true;
}

bool Click3D::makeFreshFolder() {
    log::info("PATH is new ");
    // Whatever stands there (an empty folder, a torn download, another model, a link) goes:
    // the folder is made afresh for this download.
    freshDownload_ = true;
    std::error_code error;
    // create_directory also returns false when the folder already exists, so the old tree has to
    // be gone first.
    if (!removeTree(outputPath) || !fs::create_directory(outputPath, error)) {
        failDownload("the cache folder cannot be made");
        return false;
    }
    return true;
}

void Click3D::finishDownload(const HttpRequest& request) {
    if (!success(request)) {
        failDownload(request.error().empty() ? "status " + std::to_string(request.responseCode())
                                             : request.error());
        return;
    }
    if (text3d)
        text3d->text = downloadPercentText(request.downloadProgress());
    log::info("Load of test.zip complete");
    // The body does not go to outputFile yet, because cachedModel looks there: a run that stops
    // before the import ends leaves nothing that passes for a cached model.
    if (!writeFileAtomic(partFile_, request.data())) {
        failDownload("the model cannot be written to the cache");
        return;
    }
    loadingFile_ = partFile_;
    try {
        LoadObj();
    } catch (const std::exception&) {
        removeTree(outputPath);
        isDownloading = false;
        releaseFolder();
    }
}

// Only starts the import of loadingFile_, which the caller sets beforehand. The outcome reaches
// ImporterFinishedLoading later, and without an importer the method shows the error and throws,
// leaving the folder and isDownloading to the caller.
void Click3D::LoadObj() {
    if (text3d)
        text3d->node().setActive(false);
    show(gears, true);
    ModelImporter* importer = world().service<ModelImporter>();
    if (!importer) {
        log::error("3D layer " + bddid + ": no model importer");
        showError();
        throw std::runtime_error("no model importer");
    }
    // The import can outlive the widget, so the callback tests this reference before it touches
    // any member. The file's path is copied into the callback for the same reason.
    Ref<Click3D> self = *this;
    importer->loadAsync(
        loadingFile_, {true, true},
        [self, file = loadingFile_](Node* root, const std::string& error) {
            if (!self) {
                // The widget went while the model was read: it is not shown.
                if (root)
                    root->world().destroy(*root);
                return;
            }
            if (!root)
                log::warning("The model " + file.string() + " could not be imported: " + error);
            self->ImporterFinishedLoading(root);
        });
}

void Click3D::ImporterFinishedLoading(Node* loadedObj) {
    if (!loadedObj) {
        removeTree(outputPath);
        // The placeholder is back to be tapped again: the next try downloads afresh.
        show(container, true);
    } else {
        if (loadingFile_ == partFile_) {
            // Only an imported download becomes the cached model, recorded with its address.
            std::error_code error;
            // The address is written after the model is in place, and cachedModel needs both, so
            // stopping between the two steps leads to a new download. If either step fails the
            // folder goes, but the model is still shown this time.
            fs::rename(partFile_, outputFile, error);
            if (error || !writeFileAtomic(urlFile_, downloadUrl_)) {
                log::warning("The model of layer " + bddid + " is not kept in the cache");
                removeTree(outputPath);
            }
        }
        // Copied before the fitter receives loadedObj, so the fullscreen copy does not carry the
        // changes made for the slot. It stays hidden until a view is asked to show it.
        Node& copy = world().instantiate(*loadedObj, nullptr);
        copy.transform().setLocalRotation(Quaternion::identity());
        copy.setActive(false);
        fullScreenObject = copy;
        if (face) {
            face->transform().setParent(nullptr, true);
            face->transform().setLocalPosition(unparentPosition);
            face->transform().setLocalRotation(Quaternion::Euler(0.0f, 180.0f, 0.0f));
        }
        // The fitter may call back after the widget is gone, hence the test of self. With no
        // listener the model goes straight under faceContainer, and both ways end in
        // SetRotationAndInclinaison.
        if (!update3DWithBoundingBoxRequest.empty()) {
            Ref<Click3D> self = *this;
            update3DWithBoundingBoxRequest.raise(faceContainer.get(), loadedObj,
                                                 RACubeStandard.get(), [self] {
                                                     if (self)
                                                         self->SetRotationAndInclinaison();
                                                 });
        } else {
            log::warning("No fitter for the model of layer " + bddid + ": shown as it is");
            if (faceContainer)
                loadedObj->transform().setParent(&faceContainer->transform(), false);
            SetRotationAndInclinaison();
        }
    }
    show(gears, false);
    // Set after a failed import too. fullScreenObject is what tells them apart: while it is empty,
    // TriggerAction starts a new download.
    hasBeenDownloaded = true;
    isDownloading = false;
    releaseFolder();
}

void Click3D::SetRotationAndInclinaison() {
    if (face && widgetContainer) {
        Transform& t = face->transform();
        t.setParent(&widgetContainer->transform(), false);
        t.setLocalPosition(Vector3::zero());
        t.setLocalRotation(Quaternion::Euler(0.0f, 180.0f, 0.0f));
        t.setLocalScale({0.1f, 0.1f, 0.1f});
    }
    if (faceContainer && faceContainer->childCount() > 0)
        faceContainer->child(0).transform().setLocalRotation(
            Quaternion::Euler(inclinaison, rotation, 0.0f));
    // Taps are compared with elementCollider, so from here a tap on the model's box reaches
    // TriggerAction. Without a box collider the previous one stays.
    if (faceContainer)
        if (auto* box = faceContainer->getComponent<BoxCollider>())
            elementCollider = *box;
    if (dissolveEffectMng) {
        dissolveEffectMng->Init();
        dissolveEffectMng->PlayUnDissolve(nullptr);
    }
    FinishLoadContent();
}

void Click3D::TriggerAction() {
    if (isDownloading) {
        log::info("3D layer " + bddid + ": tap ignored, the model is on its way");
        return;
    }
    // After a failed import there is no model: the tap tries again.
    if (!hasBeenDownloaded || !fullScreenObject) {
        autoPlay();
        return;
    }
    ShowElementInFullscreen();
    AddEventOnContent(3);
    AddEventOnContent(orientationCode(world()));
}

void Click3D::update() {
    ClickActionElement::update();
    // The base class sets canClick back to true when a tap ends, so it is cleared again on each
    // update while the model is on its way.
    if (isDownloading)
        canClick = false;
}

void Click3D::ShowElementInFullscreen() {
    if (!hasBeenDownloaded || !fullScreenObject)
        return;
    if (showObjFullscreenRequestEvt.empty())
        return;
    showObjFullscreenRequestEvt.raise(faceContainer.get(), fullScreenObject.get());
    // fullscreenClosedEvt is shared by all widgets of this class. Subscribing only on opening, and
    // dropping it in CloseFullscreen, keeps the other widgets from recording a close that is not
    // theirs.
    closeSubscription_ = fullscreenClosedEvt.subscribe([this] { CloseFullscreen(); });
}

void Click3D::ShowModelInFullscreen(Node& model) {
    showObjFullscreenRequestEvt.raise(faceContainer ? faceContainer.get() : &node(), &model);
}

void Click3D::CloseFullscreen() {
    AddEventOnContent(4);
    closeSubscription_.reset();
}

void Click3D::close() {
    show(container, true);
    if (controlPanel)
        controlPanel->CloseMenu();
    show(faceContainer, false);
    isDownloading = false;
    show(fullScreenObject, false);
}

void Click3D::Show3DMenu() {
    if (controlPanel)
        startRoutine(menuRoutine());
}

Routine Click3D::menuRoutine() {
    controlPanel->node().setActive(true);
    controlPanel->OpenMenu();
    co_await seconds(closeMenuAfterXSeconds);
    // The panel may have been destroyed during the wait, so it is tested again.
    if (controlPanel)
        controlPanel->CloseMenu();
}

// Leaves isDownloading and the folder claim alone; the callers end those themselves.
void Click3D::showError() {
    show(errorOccurFlag, true);
    if (collider3D)
        collider3D->setEnabled(false);
    if (controlPanel)
        controlPanel->node().setActive(false);
    if (text3d)
        text3d->node().setActive(false);
    show(gears, false);
}

void Click3D::failDownload(const std::string& why) {
    log::warning("The model of layer " + bddid + " was not downloaded (" + downloadUrl_ +
                 "): " + why);
    // The tree is removed while the claim is still held. Released first, the folder could be taken
    // by a waiting widget and then deleted under it.
    removeTree(outputPath);
    showError();
    isDownloading = false;
    releaseFolder();
}

void Click3D::releaseFolder() {
    if (ownsFolder_)
        busyFolders().erase(outputPath);
    ownsFolder_ = false;
}

void Click3D::onDestroy() {
    closeSubscription_.reset();
    // The copy was instantiated without a parent, so it does not go with this widget's node and
    // has to be destroyed here.
    if (fullScreenObject)
        world().destroy(*fullScreenObject);
    // Deletes only an unfinished download that this widget began in a folder it claimed and made.
    // After an import isDownloading is false, and the cached model stays for the next widget.
    if (isDownloading && !pathDownloading.empty() && ownsFolder_ && freshDownload_)
        removeTree(pathDownloading);
    releaseFolder();
    KorvelWidget::onDestroy();
}

}  // namespace korvel
