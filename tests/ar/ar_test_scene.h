#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ar/animations_manager.h"
#include "ar/cloud_content_manager.h"
#include "ar/cloud_trackable_event_handler.h"
#include "ar/content_manager2.h"
#include "ar/scan_line.h"
#include "engine/render/mesh_renderer.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"
#include "widgets/korvel_widget.h"

namespace korvel::testing {

// What a widget of the test templates was initialised with.
struct InitCall {
    std::string kind;
    std::string bddid;
    std::string url;
    float posX, posY, rotation, sizeX, sizeY, inclinaison, elevation;
    bool autoplay;
    std::string widgetUrl;
};

// Every init of a test widget, in call order.
std::vector<InitCall>& initCalls();

// A widget kind that records its init arguments before running its own init.
template <class W>
class Recording : public W {
  public:
    void init(const std::string& bddid, const std::string& url, float posX, float posY,
              float rotation, float sizeX, float sizeY, float inclinaison, float elevation,
              bool requestAutoPlay, const std::string& widgetUrl) override {
        initCalls().push_back({kind, bddid, url, posX, posY, rotation, sizeX, sizeY, inclinaison,
                               elevation, requestAutoPlay, widgetUrl});
        W::init(bddid, url, posX, posY, rotation, sizeX, sizeY, inclinaison, elevation,
                requestAutoPlay, widgetUrl);
    }
    void TriggerAction() override {
        ++taps;
        W::TriggerAction();
    }
    std::string kind;
    int taps = 0;
};

// The AR screen's controller on a small scene of plain nodes, with the simulated camera, a
// loopback content server and real HTTP. The application is "demo", the device "device-42".
class ArTestScene {
  public:
    ArTestScene();
    ~ArTestScene();

    // The content description served for a target.
    void serveMarker(const std::string& targetId, const std::string& json, int status = 200);
    std::string contentTarget(const std::string& targetId) const;
    // The simulated platform reports a recognition; the next frames hand it over.
    void recognise(const std::string& targetId, const std::string& name = "poster");
    // Steps until the content request of the open marker was answered and handled.
    bool waitForContent();
    // Steps until every widget shows its preview picture or its placeholder and no transfer is
    // left.
    bool waitForPreviews();
    // Widgets under the augmentation root.
    std::vector<KorvelWidget*> widgets() const;

    TestWorld w;
    TestHttpServer server;
    SimulatedArPlatform ar;
    PngJpegImageCodec codec;
    std::unique_ptr<CurlHttpClient> http;
    ContentServer contentServer;
    FixedDevice device;

    Node* arCamera = nullptr;
    Node* imageTarget = nullptr;
    Node* augmentation = nullptr;
    ContentManager2* manager = nullptr;
    CloudContentManager* cloud = nullptr;
    CloudTrackableEventHandler* handler = nullptr;
    AnimationsManager* animations = nullptr;
    ScanLine* scanLine = nullptr;
    MeshRenderer* scanLineRenderer = nullptr;
    Node* fullscreenObjects = nullptr;

  private:
    Node& control(const char* name, Ref<Node>& field);
    bool contentHandled_ = false;
    SubscriptionBag subscriptions_;
};

}  // namespace korvel::testing
