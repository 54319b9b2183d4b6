#pragma once

#include <memory>
#include <string>

#include "platform/ar_platform.h"
#include "widgets/content_widgets.h"

namespace korvel {

class ContentFetchTarget;
class Label;
class RawImage;
class TesseractDriver;

// The business-card reader placed on a "vcard" marker, with what the controller hands it.
class NamecardContent : public TappableWidget {
  public:
    std::shared_ptr<TesseractDriver> _tesseractDriver;
    std::string markerUID;
    // The AR controller that places the card holder's content.
    ContentFetchTarget* contentMNG = nullptr;
    std::string appName;
    Ref<Label> debugOCRText;
    Ref<RawImage> debugNameCard;
    Ref<RawImage> debugNameCard2;
    Ref<RawImage> debugNameCard3;
    CameraPixelFormat mPixelFormat = CameraPixelFormat::UNKNOWN_FORMAT;
    bool mAccessCameraImage = true;
    bool mFormatRegistered = false;

    using KorvelWidget::init;
    // The card's own initialisation: the card lies on the marker plane.
    void init(const std::string& id, const std::string& url, float posX, float posY, float rotation,
              float sizeX, float sizeY, float inclinaison, bool autoplay,
              const std::string& widgetUrl) {
        KorvelWidget::init(id, url, posX, posY, rotation, sizeX, sizeY, inclinaison, 0.0f, autoplay,
                           widgetUrl);
    }

    // Fetches the content attached to the holder of the card at `email` and has `contentMNG`
    // place it over the card, without a second marker picture.
    void getMarkerContent(const std::string& email);
};

}  // namespace korvel
