/*
 * Reads an e-mail address off a card seen by the camera, and shows the card's own picture. A
 * repeating attempt copies the camera picture into `imgMat`, turns it into `imgMatOUT`, warps it
 * there by the projected corner nodes, scales it and hands it to the OCR driver; the first address
 * found stops the repetition and starts the content request. Separately, the picture loaded from
 * `widgetUrl` goes on the material of `imagePlane`, which the two marker handlers fade in and out.
 * The debug displays share pictures this widget owns, so a display is emptied before its picture
 * is destroyed.
 */
#include "ocr/namecard_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "content/content_fetch.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/number_text.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "ocr/card_address.h"
#include "ocr/tesseract_driver.h"
#include "platform/content_server.h"
#include "platform/device.h"
#include "platform/http_client.h"

namespace korvel {

namespace {

// The repeating attempt is scheduled and cancelled under this one name.
constexpr const char* kAttempt = "getTexture";
constexpr float kFadeSeconds = 0.5f;

std::string vectorText(float x, float y, float z) {
    return "(" + toText(x) + ", " + toText(y) + ", " + toText(z) + ")";
}

// An RGBA picture (rows bottom first) of an 8-bit matrix of one or three channels (rows top
// first).
std::shared_ptr<Texture2D> textureOf(const cv::Mat& mat) {
    const int w = mat.cols;
    const int h = mat.rows;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    const int channels = mat.channels();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = mat.ptr<std::uint8_t>(y);
        // Turns the row order round: with h = 3, matrix row 0 is written to picture row 2.
        std::uint8_t* out = &rgba[static_cast<std::size_t>(h - 1 - y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = in + static_cast<std::size_t>(x) * channels;
            out[x * 4] = p[0];
            // A one-channel value is repeated in green and blue, which gives grey; three channels
            // keep their order.
            out[x * 4 + 1] = channels == 3 ? p[1] : p[0];
            out[x * 4 + 2] = channels == 3 ? p[2] : p[0];
            out[x * 4 + 3] = 255;
        }
    }
    auto texture = std::make_shared<Texture2D>();
    texture->loadRawData(w, h, std::move(rgba));
    texture->apply();
    return texture;
}

// Destroys the picture at once, whoever else still holds the pointer, so displays must let go of
// it first. The caller's pointer is cleared, which makes a second call harmless.
void release(std::shared_ptr<Texture2D>& texture) {
    if (texture)
        destroyImmediate(*texture);
    texture.reset();
}

// A display shows only while it has a picture.
void show(const Ref<RawImage>& display, const std::shared_ptr<Texture2D>& texture) {
    if (!display)
        return;
    display->texture = texture;
    display->node().setActive(texture != nullptr);
}

}  // namespace

void NamecardContent::awake() {
    TappableWidget::awake();
    // The node is on but its renderer off: the plane stays unseen until a show request enables the
    // renderer.
    if (imagePlane) {
        imagePlane->node().setActive(true);
        imagePlane->setEnabled(false);
    }
}

void NamecardContent::onEnable() {
    // `scheduled_` is not reset, so switching the widget off and on adds no second repetition;
    // after a successful read `scanning_` keeps it from starting at all.
    if (scheduled_ || !scanning_)
        return;
    scheduled_ = true;
    invokeRepeating(
        kAttempt, [this] { getTexture(); }, 1.0f, 1.0f);
}

// Requests, timed calls and fades are stopped before the pictures go, because their callbacks use
// this widget or its material. The base class is torn down last.
void NamecardContent::onDestroy() {
    markerRequests.clear();
    cancelInvoke();
    if (imagePlane)
        world().tweens().kill(*imagePlane->material());
    // Nothing shows the pictures of this widget any more.
    for (const Ref<RawImage>* display : {&debugNameCard, &debugNameCard2}) {
        // A display that shows a picture from elsewhere is left alone.
        if (*display && ((*display)->texture == texture || (*display)->texture == texture2 ||
                         (*display)->texture == ocrImage_))
            show(*display, nullptr);
    }
    release(texture);
    release(texture2);
    release(ocrImage_);
    imgMat.release();
    imgMatOUT.release();
    TappableWidget::onDestroy();
}

void NamecardContent::OnLoadImageFinish() {
    TappableWidget::OnLoadImageFinish();
    // The renderer follows the last show or hide request, so one made before loading finished
    // still holds.
    if (imagePlane)
        imagePlane->setEnabled(markerShown_);
    startRoutine(loadLODImages());
}

// Loads the card's picture without blocking the frame. A missing client or failed download raises
// `errorOccurFlag` and ends before FinishLoadContent; a picture that is merely too large is
// dropped with a warning, and loading still counts as finished.
Routine NamecardContent::loadLODImages() {
    HttpClient* http = world().service<HttpClient>();
    if (!http) {
        log::error("Card picture " + widgetUrl + " not loaded: no HTTP client");
        if (errorOccurFlag)
            errorOccurFlag->setActive(true);
        co_return;
    }
    HttpRequest request = http->getTexture(widgetUrl);
    co_await request;
    std::shared_ptr<Texture2D> loaded;
    try {
        loaded = request.texture();
    } catch (const std::exception& error) {
        // The request's own error text is preferred; the exception's text stands in when that is
        // empty.
        log::error("Card picture " + widgetUrl + " not loaded: " +
                   (request.error().empty() ? std::string(error.what()) : request.error()));
    }
    request = HttpRequest();
    if (!loaded) {
        if (errorOccurFlag)
            errorOccurFlag->setActive(true);
        co_return;
    }
    if (loaded->width() <= kMaxCardTexture && loaded->height() <= kMaxCardTexture) {
        if (imagePlane) {
            const std::shared_ptr<Material> material = imagePlane->material();
            const std::shared_ptr<Texture> shown = material->mainTexture();
            // The replaced picture is destroyed, except `noImageTexture`, which is spared.
            if (shown && shown != noImageTexture)
                destroyImmediate(*shown);
            material->setMainTexture(loaded);
        } else {
            // With no plane to show it, the picture is destroyed here instead of being left over.
            destroyImmediate(*loaded);
        }
    } else {
        log::warning("Card picture " + widgetUrl + " not used: " + std::to_string(loaded->width()) +
                     "x" + std::to_string(loaded->height()) + " is over " +
                     std::to_string(kMaxCardTexture) + " pixels a side");
        destroyImmediate(*loaded);
    }
    FinishLoadContent();
}

// All checks come before the first write, so a refused picture leaves `imgMat` as it was.
bool NamecardContent::copyCameraImage(const CameraImage& image) {
    const int type = image.format == CameraPixelFormat::RGB888      ? CV_8UC3
                     : image.format == CameraPixelFormat::GRAYSCALE ? CV_8UC1
                                                                    : -1;
    if (type < 0) {
        log::warning("Camera picture in format " + std::string(pixelFormatName(image.format)) +
                     " not supported by the card reader");
        return false;
    }
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned numbers.
    const std::size_t rowBytes =
        static_cast<std::size_t>(std::max(image.width, 0)) * (type == CV_8UC3 ? 3 : 1);
    const std::size_t stride = static_cast<std::size_t>(std::max(image.stride, 0));
    // The last row needs no padding: 640x480 in RGB with a stride of 2048 needs 2048 * 479 + 1920
    // = 982912 bytes.
    if (image.width <= 0 || image.height <= 0 || stride < rowBytes ||
        image.pixels.size() < stride * (image.height - 1) + rowBytes) {
        log::warning("Camera picture " + std::to_string(image.width) + "x" +
                     std::to_string(image.height) + " with stride " + std::to_string(image.stride) +
                     " and " + std::to_string(image.pixels.size()) +
                     " bytes is inconsistent: skipped");
        return false;
    }
    // The matrix is reused from one attempt to the next while size and type stay the same.
    if (imgMat.empty() || imgMat.rows != image.height || imgMat.cols != image.width ||
        imgMat.type() != type)
        imgMat.create(image.height, image.width, type);
    for (int y = 0; y < image.height; ++y) {
        // Copies only the pixels of a row, so the padding up to the stride is left behind.
        std::copy_n(image.pixels.data() + stride * y, rowBytes, imgMat.ptr<std::uint8_t>(y));
    }
    return true;
}

// Projects the four corner nodes onto the camera picture and warps it so that they land on the
// picture's own corners. `texture` must already hold the same turned picture as `imgMatOUT`, since
// its size is used for the mapping. `imgMatOUT` is replaced only on success and keeps its size.
bool NamecardContent::rectifyCard() {
    const Screen& screen = world().screen();
    const float screenW = static_cast<float>(screen.width());
    const float screenH = static_cast<float>(screen.height());
    const float ratioScreen = screenW / screenH;
    log::info("ratioScreen : " + toText(ratioScreen));
    Camera* camera = Camera::main(world());
    if (!camera || !topLeft || !topRight || !bottomLeft || !bottomRight) {
        log::warning("Card not framed: no main camera or no corner nodes");
        return false;
    }
    const float W = static_cast<float>(texture->width());
    const float H = static_cast<float>(texture->height());
    log::info("R : " + toText(W / H));
    log::info("imgW : " + toText(W / H * screenH));
    log::info("imgH : " + toText(screenH));
    // The picture is taken to fill the screen's width, with its surplus height cut equally at top
    // and bottom. A 720x1280 picture on a 1080x1620 screen has 1080 visible rows, an `offsetY` of
    // 100 and a scale of 2/3 both ways.
    const float scaleX = W / screenW;
    const float visibleH = W / ratioScreen;
    const float offsetY = (H - visibleH) * 0.5f;
    const float scaleY = visibleH / screenH;

    // The order here must match that of `destination` below, as points are paired by index.
    const std::array<std::pair<const char*, Node*>, 4> corners{
        {{"proj_TopLeft : ", topLeft.get()},
         {"proj_TopRight : ", topRight.get()},
         {"proj_BottomLeft : ", bottomLeft.get()},
         {"proj_BottomRight : ", bottomRight.get()}}};
    std::array<cv::Point2f, 4> source;
    bool inFront = true;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vector3 p = camera->worldToScreenPoint(corners[i].second->transform().position());
        // Screen rows count from the bottom, the matrix's from the top.
        const float x = p.x * scaleX;
        // In the 720x1280 example, screen y 0 gives row 1180 and screen y 1620 gives row 100.
        const float row = H - (offsetY + p.y * scaleY);
        log::info(corners[i].first + vectorText(x, row, p.z));
        source[i] = {x, row};
        // A point behind the camera can still project to plausible pixels, hence the depth test.
        // The finite tests also catch the divisions by a screen side of zero.
        inFront = inFront && std::isfinite(x) && std::isfinite(row) && p.z > 0.0f;
    }
    if (!inFront) {
        log::warning("Card not framed: a corner lies behind the camera");
        return false;
    }
    const float C = static_cast<float>(imgMatOUT.cols);
    const float R = static_cast<float>(imgMatOUT.rows);
    const std::array<cv::Point2f, 4> destination{{{0, 0}, {C, 0}, {0, R}, {C, R}}};
    // Four points of which three lie on a line give no perspective.
    for (std::size_t a = 0; a < 4; ++a) {
        for (std::size_t b = a + 1; b < 4; ++b) {
            for (std::size_t c = b + 1; c < 4; ++c) {
                const cv::Point2f u = source[b] - source[a];
                const cv::Point2f v = source[c] - source[a];
                // The cross product is twice the triangle's area, so each triple must span at
                // least half a square pixel. Points (0,0), (10,0) and (20,0) give 0 and are
                // refused.
                if (std::fabs(u.cross(v)) < 1.0f) {
                    log::warning("Card not framed: its corners fall together on the picture");
                    return false;
                }
            }
        }
    }
    // Both matrices only wrap the arrays, without copying; the cast is needed because the
    // constructor takes a non-const pointer.
    const cv::Mat from(4, 1, CV_32FC2, source.data());
    const cv::Mat to(4, 1, CV_32FC2, const_cast<cv::Point2f*>(destination.data()));
    const cv::Mat transform = cv::getPerspectiveTransform(from, to);
    // warpPerspective inverts the transform, so one with a determinant near zero is refused along
    // with non-finite entries.
    if (!cv::checkRange(transform) || std::fabs(cv::determinant(transform)) < 1e-12) {
        log::warning("Card not framed: no perspective maps its corners");
        return false;
    }
    cv::Mat warped;
    // Warps into a separate matrix so that no source pixel is overwritten while still needed;
    // areas outside the source turn black.
    cv::warpPerspective(imgMatOUT, warped, transform, imgMatOUT.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    imgMatOUT = warped;
    return true;
}

// Each early return leaves the repetition running, so the next second brings a new attempt; only a
// non-empty address ends it.
void NamecardContent::getTexture() {
    log::info("<color=orange>GetTexture =></color>  sizeX=" + toText(_sizeX) +
              "  sizeY=" + toText(_sizeY));
    if (!mFormatRegistered) {
        log::info("imageFormatRegistered");
        return;
    }
    if (!mAccessCameraImage) {
        log::info("access camera image");
        return;
    }
    const ArPlatform* ar = world().service<ArPlatform>();
    const std::shared_ptr<const CameraImage> image = ar ? ar->cameraImage(mPixelFormat) : nullptr;
    if (!image)
        return;
    log::info("Image Format: " + std::string(pixelFormatName(image->format)) +
              "\nImage Size:   " + std::to_string(image->width) + "x" +
              std::to_string(image->height) + "\nBuffer Size:  " + std::to_string(image->width) +
              "x" + std::to_string(image->height) +
              "\nImage Stride: " + std::to_string(image->stride) + "\n");
    if (!copyCameraImage(*image))
        return;
    // Transposing and then mirroring left to right is a quarter turn clockwise: a 640x480 picture
    // becomes 480x640, its top left pixel moving to the top right.
    cv::transpose(imgMat, imgMatOUT);
    cv::flip(imgMatOUT, imgMatOUT, 1);
    // The display lets go of the old picture before it is destroyed, then receives the new one.
    show(debugNameCard, nullptr);
    release(texture);
    texture = textureOf(imgMatOUT);
    show(debugNameCard, texture);
    log::info("imgMatOUT.width : " + std::to_string(imgMatOUT.cols));
    log::info("imgMatOUT.height : " + std::to_string(imgMatOUT.rows));

    const int targetX = ocrWidth();
    const int targetY = ocrHeight();
    // The sizes are cut to whole pixels, so a widget side of 0.0005 gives 0.6 and thus 0.
    if (targetX < 1 || targetY < 1) {
        log::warning("Card of size " + toText(_sizeX) + " x " + toText(_sizeY) +
                     " has no OCR picture");
        imgMatOUT.release();
        return;
    }
    if (!rectifyCard()) {
        imgMatOUT.release();
        return;
    }
    release(texture2);
    texture2 = textureOf(imgMatOUT);
    imgMatOUT.release();

    showOcrImage(Resize(*texture2, targetX, targetY));
    // Stays unset without a driver or a scaled picture, which ends this attempt below.
    std::optional<std::string> text;
    if (_tesseractDriver && ocrImage_)
        text = _tesseractDriver->Recognize(ocrImage_);
    log::info("OCR DEBUG 3");
    if (!text)
        return;
    log::info("OCR DEBUG 4");
    if (debugOCRText)
        debugOCRText->node().setActive(true);
    log::info("OCR DEBUG 5");
    const std::string email = cardAddress(*text);
    log::info("OCR DEBUG 6");
    const std::string shown = "email =" + email;
    if (debugOCRText)
        debugOCRText->setText(shown);
    log::info(shown);
    // Text without an address leaves the label showing an empty result while scanning goes on.
    if (email.empty())
        return;
    invoke([this] { hideDebugText(); }, 2.0f);
    if (animScanLine)
        animScanLine->setActive(false);
    // Cancelled by name, so the delayed hiding of the label, scheduled just above, still takes
    // place.
    cancelInvoke(kAttempt);
    scanning_ = false;
    getMarkerContent(email);
}

// Takes over the picture and destroys the previous one, after the display has let go of it. A null
// picture leaves the display hidden.
void NamecardContent::showOcrImage(std::shared_ptr<Texture2D> image) {
    show(debugNameCard2, nullptr);
    release(ocrImage_);
    ocrImage_ = std::move(image);
    log::info("OCR DEBUG 1");
    show(debugNameCard2, ocrImage_);
    log::info("OCR DEBUG 2");
}

std::shared_ptr<Texture2D> NamecardContent::Resize(const Texture2D& source, int targetX,
                                                   int targetY) {
    if (targetX < 1 || targetY < 1)
        return nullptr;
    RenderTexture target(targetX, targetY, 24);
    Graphics::blit(source, target);
    auto image = std::make_shared<Texture2D>();
    // The pixels are read back before the target is destroyed, so the returned picture does not
    // depend on it.
    Graphics::readPixels(target, *image);
    destroyImmediate(target);
    image->apply();
    return image;
}

// The HTTP client and `contentMNG` are required; a missing server or device service only leaves
// its field empty in the request.
void NamecardContent::getMarkerContent(const std::string& email) {
    HttpClient* http = world().service<HttpClient>();
    if (!http || !contentMNG) {
        log::error("Content of the card holder " + email + " cannot be fetched: no " +
                   (http ? "AR controller" : "HTTP client"));
        return;
    }
    const ContentServer* server = world().service<ContentServer>();
    const Device* device = world().service<Device>();
    ContentSource source{server ? server->baseUrl : std::string{}, appName,
                         device ? device->deviceUniqueIdentifier() : std::string{}};
    contentRequest_ =
        startRoutine(fetchNamecardContent(*http, std::move(source), markerUID, email, *contentMNG));
}

void NamecardContent::hideDebugText() {
    if (debugOCRText)
        debugOCRText->node().setActive(false);
}

// Sets the whole colour, so any earlier tint is replaced by white.
void NamecardContent::setBaseAlpha(float alpha) {
    if (imagePlane)
        imagePlane->material()->setColor("_BaseColor", Color(1, 1, 1, alpha));
}

// Fades the card picture in over half a second. A running fade is killed first, so that two fades
// never write the same colour.
void NamecardContent::onClick_backMarkerON() {
    if (!imagePlane)
        return;
    const std::shared_ptr<Material> material = imagePlane->material();
    world().tweens().kill(*material);
    markerShown_ = true;
    // Made transparent before the renderer is enabled, so the picture does not flash up at full
    // strength.
    setBaseAlpha(0.0f);
    imagePlane->setEnabled(true);
    // The callbacks hold a plain pointer, so the material must outlive the fade; onDestroy kills
    // the fade for that reason.
    Material* m = material.get();
    world().tweens().fade(
        *m, [m] { return m->getColor("_BaseColor"); },
        [m](Color c) { m->setColor("_BaseColor", c); }, 1.0f, kFadeSeconds);
}

// Fades the card picture out. It starts from full alpha even when it interrupts a fade-in, and
// `markerShown_` is cleared at once, so a picture that finishes loading during the fade is not
// left visible.
void NamecardContent::onClick_backMarkerOFF() {
    if (!imagePlane)
        return;
    const std::shared_ptr<Material> material = imagePlane->material();
    world().tweens().kill(*material);
    markerShown_ = false;
    setBaseAlpha(1.0f);
    Material* m = material.get();
    // The renderer goes off only when the fade completes, since disabling it earlier would cut the
    // fade short.
    world()
        .tweens()
        .fade(
            *m, [m] { return m->getColor("_BaseColor"); },
            [m](Color c) { m->setColor("_BaseColor", c); }, 0.0f, kFadeSeconds)
        .onComplete([this] { HideMarker(); });
}

// Leaves `markerShown_` alone: the fade-out that leads here has already cleared it.
void NamecardContent::HideMarker() {
    if (imagePlane)
        imagePlane->setEnabled(false);
}

}  // namespace korvel
