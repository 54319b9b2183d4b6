#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "platform/app_folders.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/browser.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/server_harness.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel {
class Click3D;
class ActionContent;
class Node;
}  // namespace korvel

namespace korvel::testing {

// The system's browser as a record of what it was asked to open; `accept` false plays a
// handler that failed to start.
class RecordingBrowser : public Browser {
  public:
    bool openUrl(const std::string& url) override {
        opened.push_back(url);
        return accept;
    }
    std::vector<std::string> opened;
    bool accept = true;
};

// A marker with the 3D and action widget templates of the AR screen, on real HTTP (an
// in-process peer and, for the sample model, korvel-server), the real model importer, the
// fitter, and a cache in a fresh temporary folder.
class ModelScene {
  public:
    explicit ModelScene(HttpLimits limits = {});
    ~ModelScene();

    Click3D& place3D(const std::string& guid, const std::string& url, bool autoplay = true,
                     float sizeX = 1.0f, float sizeY = 1.0f);
    ActionContent& placeAction(const std::string& picture, const std::string& link);
    // Steps until no widget downloads or imports any more.
    bool settle(Click3D& widget);
    std::filesystem::path cache() const { return folders.temporaryCachePath; }
    int events(int code) const;
    static std::filesystem::path sampleModel();
    static std::string sampleModelBytes();

    TestWorld w;
    korvel::server::testing::TempDir temp;
    AppFolders folders;
    PngJpegImageCodec codec;
    std::unique_ptr<CurlHttpClient> http;
    std::unique_ptr<AssimpModelImporter> importer;
    RecordingBrowser browser;
    TestHttpServer peer;
    Node* marker = nullptr;
    std::vector<std::pair<std::string, int>> contentEvents;
    int loadsReported = 0;

  private:
    SubscriptionBag subscriptions_;
};

}  // namespace korvel::testing
