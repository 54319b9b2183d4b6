#include "ocr/tesseract_driver.h"

#include "engine/core/log.h"

namespace korvel {

// The recognition engine itself is not part of this build yet: setup completes without it and
// the driver stays not ready, so the business-card flow reports that it cannot read cards.
void TesseractDriver::Setup(World&, std::function<void()> onSetupComplete) {
    log::info("OCR engine not available in this build");
    ready_ = false;
    if (onSetupComplete)
        onSetupComplete();
}

}  // namespace korvel
