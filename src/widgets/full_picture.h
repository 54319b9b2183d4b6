#pragma once

#include "platform/http_request.h"

namespace korvel {

class KorvelWidget;

// Widest and tallest full picture a widget shows; a larger one leaves the preview in place.
inline constexpr int kMaxFullPictureSide = 4096;

enum class FullPictureOutcome {
    // The full picture replaced the preview.
    Shown,
    // The picture exceeds kMaxFullPictureSide: the preview stays, nothing was decoded.
    TooLarge,
    // No picture could be read: the widget shows its error indicator.
    Failed,
};

// Asks for the widget's full picture (`widgetUrl`), measured before decoding so that a picture
// beyond kMaxFullPictureSide costs no pixels. Null when the world has no HTTP client.
HttpRequest requestFullPicture(KorvelWidget& widget);

// Applies the answer of requestFullPicture: on success the preview is destroyed (unless it is
// the placeholder) and the full picture takes its place; the load is reported unless no
// picture could be read, in which case the error indicator is shown.
FullPictureOutcome showFullPicture(KorvelWidget& widget, const HttpRequest& request);

}  // namespace korvel
