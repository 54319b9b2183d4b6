/*
 * Sets up a world where 3D and action widgets hang under one marker node and load through a curl
 * client and an Assimp importer that the scene owns. The constructor registers the services before
 * it creates the nodes; the place methods instantiate widgets under the marker, and settle steps
 * the world until a widget is done. Two subscriptions record what the widgets raise, for the tests
 * to count afterwards.
 */
#include "screens/model_scene.h"

#include "ar/resize_bounding_box.h"
#include "engine/core/world.h"
#include "screens/marker_nodes.h"
#include "screens/model_widgets.h"
#include "widgets/action_content.h"
#include "widgets/click3d.h"

namespace korvel::testing {

namespace server = korvel::server::testing;

ModelScene::ModelScene(HttpLimits limits) {
    folders.temporaryCachePath = temp / "cache";
    folders.persistentDataPath = temp / "data";
    std::filesystem::create_directories(folders.temporaryCachePath);
    http = std::make_unique<CurlHttpClient>(w->mainThreadQueue(), codec, limits);
    importer = std::make_unique<AssimpModelImporter>(w.world(), codec);
    w->setService<AppFolders>(&folders);
    w->setService<HttpClient>(http.get());
    w->setService<ModelImporter>(importer.get());
    w->setService<Browser>(&browser);
    w->createNode("ResizeBoundingBox").addComponent<ResizeBoundingBox>();
    marker = &w->createNode("AugmentationObject");
    subscriptions_ += KorvelWidget::addEventOnContentEvt.subscribe(
        [this](const std::string& id, int code) { contentEvents.emplace_back(id, code); });
    subscriptions_ += KorvelWidget::finishLoadContentEvent.subscribe(
        [this](const std::string&, const std::string&) { ++loadsReported; });
    w.step();
}

ModelScene::~ModelScene() {
    // The events are static and the handlers capture this scene, so they go first: a widget torn
    // down below can no longer write into the records.
    subscriptions_.clear();
    // The marker goes, with a step to finish it, while importer and client still exist; each
    // service is then unregistered before its object is freed.
    w->destroy(*marker);
    w.step();
    w->setService<ModelImporter>(nullptr);
    importer.reset();
    w->setService<HttpClient>(nullptr);
    http.reset();
}

Click3D& ModelScene::place3D(const std::string& guid, const std::string& url, bool autoplay,
                             float sizeX, float sizeY) {
    static const NodeTemplate objectWidget = objectWidgetTemplate(noImageTexture());
    Node& node = w->instantiate(objectWidget, marker);
    auto& widget = *node.getComponent<Click3D>();
    widget.GUID = guid;
    widget.init("layer-" + guid, "", 0.1f, -0.2f, 45.0f, sizeX, sizeY, 30.0f, 0.3f, autoplay, url);
    return widget;
}

ActionContent& ModelScene::placeAction(const std::string& picture, const std::string& link) {
    static const NodeTemplate actionWidget = actionWidgetTemplate(noImageTexture());
    Node& node = w->instantiate(actionWidget, marker);
    auto& widget = *node.getComponent<ActionContent>();
    widget.init("action-1", picture, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, false, link);
    return widget;
}

bool ModelScene::settle(Click3D& widget) {
    // A widget destroyed while stepping empties the Ref, which counts as settled instead of
    // reading a dead object.
    Ref<Click3D> ref = widget;
    return w.stepUntilReported([&] { return !ref || !ref->isDownloading; });
}

int ModelScene::events(int code) const {
    int count = 0;
    for (const auto& [id, c] : contentEvents)
        count += c == code;
    return count;
}

std::filesystem::path ModelScene::sampleModel() {
    return server::sampleContent() / "media" / "models" / "totem.fbx";
}

std::string ModelScene::sampleModelBytes() {
    return server::readFile(sampleModel());
}

}  // namespace korvel::testing
