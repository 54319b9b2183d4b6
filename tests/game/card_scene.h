#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/math/vector.h"
#include "game/grattage_script.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel::testing {

// A PNG of `width` x `height` in one colour.
std::string pngOf(const ImageCodec& codec, int width, int height, Color colour);

// One scratch card of the screen's template, 4 x 4 units centred at the origin, under a camera
// that looks straight down at it; pictures come over real HTTP from a loopback server.
class CardScene {
  public:
    explicit CardScene(ImageLimits limits = {});
    ~CardScene();

    // Serves the cover and back pictures, places the card (what placement does) and waits until
    // both downloads were handled.
    GrattageScript& place(const std::string& status, const std::string& coverBody,
                          const std::string& backBody, int backStatus = 200);
    // Places the card with these answers for its two pictures and returns at once, the
    // downloads under way.
    GrattageScript& begin(const std::string& status, CannedResponse coverAnswer,
                          CannedResponse backAnswer);
    // The card's node tree is gone a frame after this.
    void destroyCard();

    // Screen point over texel (x, y) of the cover.
    Vector2 screenOfTexel(float x, float y) const;
    void press(Vector2 p);
    void move(Vector2 p);
    void release(Vector2 p);
    // A stroke from one texel to another in `steps` moves, then the release.
    void stroke(Vector2 fromTexel, Vector2 toTexel, int steps = 8);

    int count(int code) const;

    TestWorld w;
    TestHttpServer server;
    PngJpegImageCodec codec;
    std::unique_ptr<CurlHttpClient> http;
    ContentServer contentServer;
    FixedDevice device;
    Node* root = nullptr;
    Node* rulesPanel = nullptr;
    Node* errorPanel = nullptr;
    GrattageScript* card = nullptr;
    std::vector<int> events;
    std::vector<bool> playing;
    int loadsFinished = 0;
    // Tweaks of the template before the card starts.
    int brush = 6;

  private:
    SubscriptionBag subscriptions_;
};

}  // namespace korvel::testing
