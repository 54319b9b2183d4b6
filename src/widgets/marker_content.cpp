/*
 * Keeps the marker's picture on a plane that is not drawn until requested, then shows or hides it
 * by fading its alpha. The preview arrives through the base's loading, after which
 * OnLoadImageFinish starts the routine that fetches the full picture. The two requests, subscribed
 * in awake and dropped in onDestroy, drive the fades. Both directions share one tween handle, so
 * the latest request decides what happens to the plane.
 */
#include "widgets/marker_content.h"

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween_manager.h"
#include "widgets/full_picture.h"

namespace korvel {

namespace {

// The plane's colour property; the renderer draws the main colour, kept equal to it.
constexpr const char* kBaseColour = "_BaseColor";

}  // namespace

void MarkerContent::awake() {
    KorvelWidget::awake();
    if (imagePlane) {
        imagePlane->node().setActive(true);
        // The node is active but its renderer is off, so the plane exists without being drawn
        // until a show request.
        imagePlane->setEnabled(false);
    }
    if (showMarkerRequest)
        requests_ += showMarkerRequest->subscribe([this] { onClick_backMarkerON(); });
    if (hideMarkerRequest)
        requests_ += hideMarkerRequest->subscribe([this] { onClick_backMarkerOFF(); });
}

void MarkerContent::onDestroy() {
    requests_.clear();
    fade_.kill();
    KorvelWidget::onDestroy();
}

void MarkerContent::init(const std::string& bddid_, const std::string& url_low, float posX,
                         float posY, float rotation_, float sizeX, float sizeY, float inclinaison_,
                         bool requestAutoPlay_, const std::string& url) {
    KorvelWidget::init(bddid_, url_low, posX, posY, rotation_, sizeX, sizeY, inclinaison_, -0.05f,
                       requestAutoPlay_, url);
}

void MarkerContent::OnLoadImageFinish() {
    KorvelWidget::OnLoadImageFinish();
    setRendererEnabled(false);
    startRoutine(loadLODImages());
}

Routine MarkerContent::loadLODImages() {
    HttpRequest request = requestFullPicture(*this);
    co_await request;
    showFullPicture(*this, request);
}

void MarkerContent::onClick_backMarkerON() {
    // Starting at alpha 0 makes a show request that interrupts a hide begin from invisible, not
    // from the alpha reached so far.
    setPlaneColour({1, 1, 1, 0});
    setRendererEnabled(true);
    fadeTo(1.0f, nullptr);
}

void MarkerContent::onClick_backMarkerOFF() {
    setPlaneColour(Color::white());
    // The plane is switched off on completion, since doing it here directly would cut the fade
    // short.
    fadeTo(0.0f, [this] { setRendererEnabled(false); });
}

void MarkerContent::setPlaneColour(Color colour) {
    if (!imagePlane)
        return;
    Material& material = *imagePlane->material();
    material.setColor(kBaseColour, colour);
    material.setColor(colour);
}

void MarkerContent::setRendererEnabled(bool enabled) {
    if (imagePlane)
        imagePlane->setEnabled(enabled);
}

void MarkerContent::fadeTo(float alpha, std::function<void()> done) {
    fade_.kill();
    if (!imagePlane)
        return;
    // Both callbacks own a share of the material, so it stays alive while the tween still holds
    // them.
    std::shared_ptr<Material> material = imagePlane->material();
    Tween& tween = world().tweens().fade(
        *material, [material] { return material->getColor(kBaseColour); },
        [material](Color c) {
            material->setColor(kBaseColour, c);
            material->setColor(c);
        },
        alpha, kFadeSeconds);
    tween.setLink(*this);
    if (done)
        tween.onComplete(std::move(done));
    fade_ = tween;
}

}  // namespace korvel
