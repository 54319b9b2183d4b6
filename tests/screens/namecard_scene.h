#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "ocr/namecard_content.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/card_frame.h"
#include "screens/mode_ra_auto.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel::testing {

// The simulated platform, whose camera delivers the pictures a test made.
class CardCamera : public SimulatedArPlatform {
  public:
    std::optional<CameraImage> frame;
    // When set, makes each picture as it is asked for.
    std::function<std::optional<CameraImage>()> render;
    std::shared_ptr<const CameraImage> cameraImage(CameraPixelFormat) const override {
        std::optional<CameraImage> picture = render ? render() : frame;
        return picture ? std::make_shared<const CameraImage>(std::move(*picture)) : nullptr;
    }
};

// The AR screen as the app builds it, against a loopback server, with a test-made camera.
class NamecardScene {
  public:
    // With `ocr`, the packaged language data is installed and the OCR engine readied.
    explicit NamecardScene(bool ocr = false);
    ContentManager2& manager() { return *screen.manager; }
    // Places a card widget as the content fetch does for a "vcard" marker of that size.
    NamecardContent& placeCard(Vector2 size = {1.0f, 55.0f / 85.0f});
    // Where the main camera shows the card's corners, in pixels from the bottom left.
    std::array<Vector3, 4> cornersOnScreen(NamecardContent& card);
    // Camera pictures of the card while it holds nothing readable.
    CameraImage blankFrame(int width = 128, int height = 72, int padding = 0) const;
    std::size_t attempts();

    TestWorld w{1.0f / 30.0f};
    TestHttpServer server;
    CardCamera ar;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    ContentServer content;
    FixedDevice device;
    TempFolder data;
    TempFolder assets;
    AppFolders folders;
    ArScreen screen;
};

}  // namespace korvel::testing
