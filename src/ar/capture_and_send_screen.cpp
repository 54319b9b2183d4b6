/*
 * Takes the picture from the texture of a scene node, encodes it as PNG and posts it to the
 * content server as a multipart form. start() resolves the settings and the node, and a key press
 * or an outside call to sendCapture() starts a routine that does the work. Failures are logged and
 * end that routine; nothing is retried and no result is handed back to the caller.
 */
#include "ar/capture_and_send_screen.h"

#include <memory>

#include "content/content_url.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "platform/content_server.h"
#include "platform/http_client.h"
#include "platform/image_codec.h"
#include "platform/settings.h"
#include "platform/url_encoding.h"

namespace korvel {

namespace {

// Gives null at the first missing link, and also when the main texture is of another kind than
// Texture2D, since the cast then fails; the caller needs just one check.
std::shared_ptr<Texture2D> pictureOf(const Ref<Node>& node) {
    if (!node)
        return nullptr;
    auto* renderer = node->getComponent<MeshRenderer>();
    if (!renderer || !renderer->material())
        return nullptr;
    return std::dynamic_pointer_cast<Texture2D>(renderer->material()->mainTexture());
}

}  // namespace

void CaptureAndSendScreen::start() {
    if (const Settings* settings = world().service<Settings>()) {
        screenShotURL = settings->getString("screenShotURL", screenShotURL);
        UDID_User = settings->getString("UDID_User", UDID_User);
        INTERFACE = settings->getString("INTERFACE", INTERFACE);
    }
    // nodeTex keeps the scene's value when no such child exists.
    if (Node* plane = node().find("BackgroundPlane"))
        nodeTex = *plane;
}

void CaptureAndSendScreen::update() {
    if (world().input().getKeyDown(KeyCode::F9))
        sendCapture();
}

void CaptureAndSendScreen::sendCapture() {
    log::info("sendCapture  \n");
    startRoutine(IMPL_sendCapture());
}

Routine CaptureAndSendScreen::IMPL_sendCapture() {
    log::info("IMPL_sendCapture  \n");
    HttpClient* http = world().service<HttpClient>();
    const ContentServer* server = world().service<ContentServer>();
    const ImageCodec* codec = world().service<ImageCodec>();
    if (!http || !server || !codec) {
        log::error("Screenshot not sent: no content server to send it to");
        co_return;
    }
    // Each value stays one path segment, whatever it holds.
    screenShotURL =
        serverUrl(server->baseUrl, "index.php?WSCV/send_content/" + percentEncode(UDID_User) + "/" +
                                       percentEncode(INTERFACE) + "/add_marker");
    const std::shared_ptr<Texture2D> tex = pictureOf(nodeTex);
    if (!tex || !tex->alive() || tex->width() <= 0 || tex->height() <= 0) {
        log::error("Screenshot not sent: no camera picture on BackgroundPlane");
        co_return;
    }
    log::info("tex.width=" + std::to_string(tex->width()));
    log::info("tex.height=" + std::to_string(tex->height()));
    // Encoding finishes before the upload starts, so the form has its own bytes and the camera
    // picture may change while the request is pending.
    std::vector<std::uint8_t> png = codec->encodePng(*tex);
    // The size has to be read before the form takes the bytes over with std::move.
    log::info(std::to_string(png.size()));
    if (png.empty()) {
        log::error("Screenshot not sent: the camera picture could not be encoded");
        co_return;
    }
    MultipartForm form;
    form.addField("frameCount", std::to_string(world().time().frameCount()));
    form.addFile("file", std::move(png), "screenShot.png", "image/png");
    HttpRequest request = http->postForm(screenShotURL, std::move(form));
    // The routine is suspended here until the request is done; result() and error() are read only
    // after that.
    co_await request;
    if (request.result() != HttpResult::Success) {
        log::error(request.error());
    } else {
        log::info("Finished Uploading Screenshot");
    }
}

}  // namespace korvel
