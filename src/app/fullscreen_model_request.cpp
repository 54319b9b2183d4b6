/*
 * Carries a 3D widget's model from its URL to the fullscreen view in three stages: `open` checks
 * the widget and starts a routine, `load` downloads the bytes into a cache file and hands that to
 * the importer, and `show` receives the imported node. The request and the widget are captured as
 * Refs and tested when the import ends, since frames may pass in between. A failed download, write
 * or import is logged and ends the request.
 */
#include "app/fullscreen_model_request.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/app_folders.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/model_importer.h"
#include "widgets/content_widgets.h"

namespace korvel {

namespace {

// The layer's GUID names the file only when it cannot leave the cache folder.
std::string fileName(const std::string& guid) {
    // "ab-12" gives "ab-12.fbx"; "../x" has dots and a slash and gives "model.fbx", a name that
    // all such layers share.
    const bool plain = !guid.empty() && guid.size() <= 64 &&
                       std::all_of(guid.begin(), guid.end(), [](unsigned char c) {
                           // Taken as unsigned char because isalnum is undefined for negative
                           // values, which bytes above 127 can be as plain char.
                           return std::isalnum(c) || c == '-' || c == '_';
                       });
    return (plain ? guid : std::string("model")) + ".fbx";
}

}  // namespace

void FullscreenModelRequest::open(Node& widget) {
    if (!widget.getComponent<Click3D>()) {
        log::warning("'" + widget.name() + "' is not a 3D widget");
        return;
    }
    startRoutine(load(widget));
}

Routine FullscreenModelRequest::load(Ref<Node> widget) {
    HttpClient* http = world().service<HttpClient>();
    const AppFolders* folders = world().service<AppFolders>();
    ModelImporter* importer = world().service<ModelImporter>();
    auto* click = widget->getComponent<Click3D>();
    if (!http || !folders || !importer || click->widgetUrl.empty()) {
        log::error("The model of '" + widget->name() + "' cannot be loaded here");
        co_return;
    }
    const std::filesystem::path file =
        folders->temporaryCachePath / "fullscreen" / fileName(click->GUID);
    HttpRequest request = http->getBytes(click->widgetUrl);
    co_await request;
    if (!request.error().empty()) {
        log::error("Download of " + click->widgetUrl + " failed: " + request.error());
        co_return;
    }
    // Passing an error code keeps create_directories from throwing; whether the folder is usable
    // is left to the result of the write.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    if (!writeFileAtomic(file, request.data())) {
        log::error("Cannot write " + file.string());
        co_return;
    }
    Ref<FullscreenModelRequest> self = *this;
    importer->loadAsync(file, {}, [self, widget](Node* model, const std::string& error) {
        if (self)
            self->show(widget, model, error);
    });
}

// A null `model` marks the failure, and only then is `error` read.
void FullscreenModelRequest::show(const Ref<Node>& widget, Node* model, const std::string& error) {
    if (!model) {
        log::error("The model could not be imported: " + error);
        return;
    }
    // With the widget gone nobody would take over the imported node, so it is destroyed instead of
    // staying in the world.
    if (!widget) {
        world().destroy(*model);
        return;
    }
    model->transform().setLocalRotation(Quaternion::identity());
    model->setActive(false);
    if (Click3D* click = widget->getComponent<Click3D>())
        click->ShowModelInFullscreen(*model);
    else
        world().destroy(*model);
}

}  // namespace korvel
