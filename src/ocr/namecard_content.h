#pragma once

#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "platform/ar_platform.h"
#include "widgets/content_widgets.h"

namespace korvel {

class ContentFetchTarget;
class Label;
class RawImage;
class TesseractDriver;
class Texture2D;

// The business-card reader placed on a "vcard" marker. Once a second it cuts the card out of
// the camera picture, straightens it and reads it with the OCR driver; the first e-mail address
// read fetches the content of the card's holder and has the controller place it.
class NamecardContent : public TappableWidget {
  public:
    // The OCR picture's longer side, in pixels per unit of widget size.
    static constexpr float kOcrPixelsPerUnit = 1200.0f;
    // Pictures larger than this on a side are not shown on the card.
    static constexpr int kMaxCardTexture = 4096;

    ContentFetchTarget* contentMNG = nullptr;
    Ref<Node> topLeft;
    Ref<Node> topRight;
    Ref<Node> bottomLeft;
    Ref<Node> bottomRight;
    Ref<Node> animScanLine;
    std::string markerUID;
    std::string appName;
    Ref<Label> debugOCRText;
    Ref<RawImage> debugNameCard;
    Ref<RawImage> debugNameCard2;
    Ref<RawImage> debugNameCard3;
    std::shared_ptr<TesseractDriver> _tesseractDriver;
    cv::Mat imgMat;
    cv::Mat imgMatOUT;
    CameraPixelFormat mPixelFormat = CameraPixelFormat::UNKNOWN_FORMAT;
    bool mAccessCameraImage = true;
    bool mFormatRegistered = false;
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Texture2D> texture2;
    // The controller's show and hide requests of the marker, dropped at destruction.
    SubscriptionBag markerRequests;

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    using KorvelWidget::init;
    // The card's own initialisation: the card lies just below the marker plane.
    void init(const std::string& id, const std::string& url, float posX, float posY, float rotation,
              float sizeX, float sizeY, float inclinaison, bool autoplay,
              const std::string& widgetUrl) {
        KorvelWidget::init(id, url, posX, posY, rotation, sizeX, sizeY, inclinaison, -0.05f,
                           autoplay, widgetUrl);
    }
    void OnLoadImageFinish() override;

    // One capture-and-recognise attempt.
    void getTexture();
    // `source` scaled to targetX × targetY (bilinear) through a render target, as a new picture;
    // null for a side under one pixel.
    static std::shared_ptr<Texture2D> Resize(const Texture2D& source, int targetX, int targetY);
    // Fetches the content attached to the holder of the card at `email` and has `contentMNG`
    // place it over the card, without a second marker picture.
    void getMarkerContent(const std::string& email);
    void hideDebugText();
    void onClick_backMarkerON();
    void onClick_backMarkerOFF();
    void HideMarker();
    void TriggerAction() override {}

    // The OCR picture's size for the widget's size.
    int ocrWidth() const { return static_cast<int>(_sizeX * kOcrPixelsPerUnit); }
    int ocrHeight() const { return static_cast<int>(_sizeY * kOcrPixelsPerUnit); }
    bool scanning() const { return scanning_; }

  private:
    Routine loadLODImages();
    // Copies the camera picture into imgMat; false when it cannot be used.
    bool copyCameraImage(const CameraImage& image);
    // The straightened card in imgMatOUT; false when the card's corners cannot frame it.
    bool rectifyCard();
    void showOcrImage(std::shared_ptr<Texture2D> image);
    void setBaseAlpha(float alpha);

    bool scheduled_ = false;
    bool scanning_ = true;
    // Asked to show the card picture: a picture loaded later stays visible.
    bool markerShown_ = false;
    std::shared_ptr<Texture2D> ocrImage_;
    RoutineHandle contentRequest_;
};

}  // namespace korvel
