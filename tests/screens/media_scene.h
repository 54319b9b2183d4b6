#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/marker_layer.h"
#include "engine/media/media_backend.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/mode_ra_auto.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel {
class Collider;
class FullscreenVideoPlayer;
class KorvelWidget;
class MainThreadQueue;
}  // namespace korvel

namespace korvel::testing {

// The AR screen as the app builds it, on 20 ms frames (one fixed step each), with real HTTP to
// a loopback server that serves a poster at "/poster.png", and the media backend a test gives.
// Content events of every widget are recorded in order.
class MediaScene {
  public:
    using BackendMaker = std::function<std::unique_ptr<MediaBackend>(MainThreadQueue&)>;
    explicit MediaScene(const BackendMaker& makeBackend);
    ~MediaScene();

    // Places one layer on a 2 x 1 marker and returns its widget.
    template <class W>
    W& place(const MarkerLayer& layer) {
        return dynamic_cast<W&>(placeLayer(layer));
    }
    KorvelWidget& placeLayer(const MarkerLayer& layer);
    // An accepted tap on `collider`, as the tap detector reports it.
    void tap(Collider* collider);
    FullscreenVideoPlayer& fullscreen();
    // Content events of layer `bddid`, in order.
    std::vector<int> eventsOf(const std::string& bddid) const;
    void clearEvents() { events.clear(); }
    // The marker is closed: its widgets are destroyed.
    void closeMarker();

    TestWorld w{0.02f};
    // Made for the world's queue; it outlives every player (the scene's nodes go first).
    std::unique_ptr<MediaBackend> backend;
    TestHttpServer server;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    SimulatedArPlatform ar;
    ContentServer content;
    FixedDevice device;
    TempFolder data;
    AppFolders folders;
    ArScreen screen;
    std::vector<std::pair<std::string, int>> events;
    std::vector<std::string> loaded;

  private:
    SubscriptionBag subscriptions_;
};

// A "VideoMp4" layer over the whole marker.
MarkerLayer videoLayer(const std::string& id, const std::string& url, const std::string& poster);
// An "Audio" layer over the whole marker.
MarkerLayer audioLayer(const std::string& id, const std::string& sound, const std::string& picture);

}  // namespace korvel::testing
