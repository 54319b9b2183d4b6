/*
 * Shows the picture that an image widget sends through its static request event, and announces the
 * close through an event of its own. The subscription made in awake lasts until onDestroy, so one
 * viewer serves widgets that come and go.
 */
#include "widgets/image_fullscreen_player.h"

#include "engine/render/texture2d.h"
#include "engine/scene/node.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/raw_image.h"
#include "widgets/face3d_manager.h"
#include "widgets/image_content.h"
#include "widgets/zoom_and_drag_ui.h"

namespace korvel {

void ImageFullscreenPlayer::awake() {
    showRequest_ = ImageContent::showImageFullscreenRequestEvt.subscribe(
        [this](const std::shared_ptr<Texture2D>& tex) { ShowFullscreen(tex); });
    if (rawImage) {
        if (auto* fitter = rawImage->node().getComponent<AspectRatioFitter>())
            rawImageARF = *fitter;
    }
}

void ImageFullscreenPlayer::start() {
    if (imagePlayer)
        imagePlayer->setActive(false);
}

void ImageFullscreenPlayer::ShowFullscreen(const std::shared_ptr<Texture2D>& tex) {
    if (rawImage)
        rawImage->texture = tex;
    // A picture of 1600 by 800 gives 2. Without a picture, or with a height of 0, the previous
    // ratio stays, which avoids a division by zero.
    if (rawImageARF && tex && tex->height() > 0)
        rawImageARF->aspectRatio =
            static_cast<float>(tex->width()) / static_cast<float>(tex->height());
    if (imagePlayer)
        imagePlayer->setActive(true);
    // Zoom and drag left over from the previous picture would otherwise apply to this one.
    Reset();
}

void ImageFullscreenPlayer::closeAll() {
    if (imagePlayer)
        imagePlayer->setActive(false);
    // Cleared before the event, so listeners already find no content showing.
    Face3DManager::GetInstance().isShowingContent = false;
    hideImageFullscreenRequestEvt.raise();
}

void ImageFullscreenPlayer::Reset() {
    if (zoomAndDrag)
        zoomAndDrag->Reset();
}

void ImageFullscreenPlayer::onDestroy() {
    showRequest_.reset();
    if (!rawImage)
        return;
    // The placeholder picture, named "blank", is shared and outlives the viewer.
    if (Texture* shown = rawImage->mainTexture(); shown && shown->name != "blank")
        destroyImmediate(*shown);
}

}  // namespace korvel
