/*
 * Sets up the AR screen with real HTTP and a chosen media backend, and gives tests the means to
 * place a layer, tap it and close its marker. Layers go through MarkerManager and the screen's
 * ContentManager2, so widgets are built along the screen's own path, and two static KorvelWidget
 * events fill the lists that tests read. Construction and teardown are ordered: services come
 * before the screen, and nodes go before the services they use.
 */
#include "screens/media_scene.h"

#include "ar/content_manager2.h"
#include "content/marker_manager.h"
#include "engine/core/world.h"
#include "engine/render/texture2d.h"
#include "widgets/click_action_element.h"
#include "widgets/fullscreen_video_player.h"
#include "widgets/korvel_widget.h"

namespace korvel::testing {

MediaScene::MediaScene(const BackendMaker& makeBackend)
    : backend(makeBackend(w->mainThreadQueue())),
      http(w->mainThreadQueue(), codec),
      content{server.baseUrl()} {
    // Captures the plain pointer, which stays valid because backend is declared before http and is
    // therefore destroyed after it.
    http.setAudioClipDecoder([backend = backend.get()](std::span<const std::uint8_t> bytes,
                                                       AudioFormat format, const std::string& name,
                                                       std::string& error) {
        return backend->decodeAudioClip(bytes, format, name, error);
    });
    w->setService<MediaBackend>(backend.get());
    w->setService<ArPlatform>(&ar);
    w->setService<HttpClient>(&http);
    w->setService<ContentServer>(&content);
    w->setService<Device>(&device);
    folders.persistentDataPath = data.path();
    w->setService<AppFolders>(&folders);
    w->screen().setSize(1280, 720);
    // The poster is 8 x 4, the same 2 to 1 shape as the marker that placeLayer describes.
    Texture2D poster(8, 4);
    const auto png = codec.encodePng(poster);
    server.setResponse("GET", "/poster.png",
                       CannedResponse(200, std::string(png.begin(), png.end()), "image/png"));
    screen = buildModeRaAuto(w.world(), "demo");
    subscriptions_ += KorvelWidget::addEventOnContentEvt.subscribe(
        [this](const std::string& id, int event) { events.emplace_back(id, event); });
    subscriptions_ += KorvelWidget::finishLoadContentEvent.subscribe(
        [this](const std::string& id, const std::string&) { loaded.push_back(id); });
    w.step();
}

MediaScene::~MediaScene() {
    // Unsubscribing first keeps events raised during teardown out of the lists. The nodes are then
    // destroyed at once, last child first, while the backend and other services still exist;
    // members go only after this body.
    subscriptions_.clear();
    Node& root = w->sceneRoot();
    while (root.childCount() > 0)
        w->destroyImmediate(root.child(root.childCount() - 1));
}

KorvelWidget& MediaScene::placeLayer(const MarkerLayer& layer) {
    MarkerManager& mng = MarkerManager::GetInstance();
    // MarkerManager is a singleton, so the marker is reset to its defaults before it is filled and
    // nothing of an earlier layer remains.
    mng.marker = MarkerData{};
    mng.marker.id = "m-1";
    mng.marker.channel = "affiche";
    mng.marker.width = 2;
    mng.marker.height = 1;
    mng.marker.layerCount = 1;
    mng.marker.layers = {layer};
    Node& root = *screen.augmentation;
    // The new widget is appended, so the old child count is its index: with 2 children before, it
    // is child(2).
    const std::size_t before = root.childCount();
    screen.manager->placeContent(mng, "t-1", false);
    return *root.child(before).getComponent<KorvelWidget>();
}

// What each content element does with a tap the detector accepted.
void MediaScene::tap(Collider* collider) {
    // Every element receives the collider and decides for itself whether the tap was meant for it.
    for (ClickActionElement* element : w->sceneRoot().getComponentsInChildren<ClickActionElement>())
        element->TriggerWidgetAction(collider);
}

FullscreenVideoPlayer& MediaScene::fullscreen() {
    return *screen.manager->fullscreenVideoPlayer->getComponent<FullscreenVideoPlayer>();
}

std::vector<int> MediaScene::eventsOf(const std::string& bddid) const {
    std::vector<int> out;
    for (const auto& [id, event] : events)
        if (id == bddid)
            out.push_back(event);
    return out;
}

void MediaScene::closeMarker() {
    Node& root = *screen.augmentation;
    // Counting upwards works because destroy leaves the child list unchanged until the step below,
    // unlike destroyImmediate in the destructor, where the list shrinks with each call.
    for (std::size_t i = 0; i < root.childCount(); ++i)
        w->destroy(root.child(i));
    w.step();
}

MarkerLayer videoLayer(const std::string& id, const std::string& url, const std::string& poster) {
    MarkerLayer l;
    l.type = "VideoMp4";
    l.bddId = id;
    l.width = 1;
    l.height = 1;
    l.image = poster;
    l.url = url;
    // This is the size the layer declares, independent of the file: the bad-input tests serve a
    // clip of 64 x 48 under it.
    l.videoWidth = 1280;
    l.videoHeight = 720;
    return l;
}

MarkerLayer audioLayer(const std::string& id, const std::string& sound,
                       const std::string& picture) {
    MarkerLayer l;
    l.type = "Audio";
    l.bddId = id;
    l.width = 1;
    l.height = 1;
    l.image = picture;
    l.son_source = sound;
    return l;
}

}  // namespace korvel::testing
