/*
 * Shows a picture layer in two stages and opens it fullscreen on a tap. The base class loads the
 * preview and calls OnLoadImageFinish, which starts the download of the full picture behind the
 * `waiting` indicator. A tap raises a request with the texture on the plane at that moment, and
 * the widget then listens for the viewer's close.
 */
#include "widgets/image_content.h"

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "widgets/face3d_manager.h"
#include "widgets/full_picture.h"
#include "widgets/image_fullscreen_player.h"

namespace korvel {

void ImageContent::awake() {
    KorvelWidget::awake();
    if (waiting)
        waiting->setActive(false);
    // Hidden until the base class's OnLoadImageFinish turns it on with a texture in place.
    if (imagePlane)
        imagePlane->node().setActive(false);
}

void ImageContent::onDestroy() {
    viewerClosed_.reset();
    KorvelWidget::onDestroy();
}

void ImageContent::OnLoadImageFinish() {
    KorvelWidget::OnLoadImageFinish();
    if (waiting) {
        waiting->setActive(true);
        // `ratio` is height over width: at 2 the y scale becomes 0.05.
        waiting->transform().setLocalScale({0.1f, 0.1f / ratio, 0.1f});
    }
    startRoutine(loadLODImages());
}

Routine ImageContent::loadLODImages() {
    HttpRequest request = requestFullPicture(*this);
    co_await request;
    // A picture that is too large also ends the wait, because the preview is then final.
    if (showFullPicture(*this, request) != FullPictureOutcome::Failed && waiting)
        waiting->setActive(false);
}

void ImageContent::TriggerAction() {
    Fullscreen();
    if (faceMng)
        faceMng->isShowingContent = true;
}

void ImageContent::Fullscreen() {
    if (showImageFullscreenRequestEvt.empty())
        return;
    AddEventOnContent(3);
    const Screen& screen = world().screen();
    // Reports 21 for a portrait or square screen and 20 for a landscape one.
    AddEventOnContent(20 + (screen.height() >= screen.width() ? 1 : 0));
    std::shared_ptr<Texture2D> shown;
    if (imagePlane)
        shown = std::dynamic_pointer_cast<Texture2D>(imagePlane->material()->mainTexture());
    showImageFullscreenRequestEvt.raise(shown);
    viewerClosed_ = ImageFullscreenPlayer::hideImageFullscreenRequestEvt.subscribe(
        [this] { CloseFullscreen(); });
}

void ImageContent::CloseFullscreen() {
    AddEventOnContent(4);
    viewerClosed_.reset();
}

}  // namespace korvel
