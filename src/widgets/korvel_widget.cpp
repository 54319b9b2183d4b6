/*
 * Holds what content widgets share: placing the widget on its marker, loading its preview, and
 * reporting loads and user events. init stores the layer's values and starts loadImage, which ends
 * in OnLoadImageFinish, where subclasses carry on. A failed preview falls back to
 * `noImageTexture`, and that texture is never destroyed with the widget.
 */
#include "widgets/korvel_widget.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "platform/http_client.h"
#include "platform/utc_clock.h"
#include "widgets/face3d_manager.h"

namespace korvel {
void KorvelWidget::awake() {
    ClickActionElement::awake();
    if (errorOccurFlag)
        errorOccurFlag->setActive(false);
    faceMng = &Face3DManager::GetInstance();
}

void KorvelWidget::init(const std::string& bddid_, const std::string& url, float posX, float posY,
                        float rotation_, float sizeX, float sizeY, float inclinaison_,
                        float elevation_, bool requestAutoPlay_, const std::string& widgetUrl_) {
    // The fields are stored before the routine starts, as subclasses read some of them, such as
    // `ratio`, once the preview is in.
    requestAutoPlay = requestAutoPlay_;
    inclinaison = inclinaison_;
    rotation = rotation_;
    _sizeX = sizeX;
    _sizeY = sizeY;
    elevation = elevation_;
    // Height over width: a widget 2 wide and 1 tall gets 0.5.
    ratio = sizeY / sizeX;
    bddid = bddid_;
    log::info("init debug 0");
    // Without a content address the error indicator shows, yet the preview is still loaded below.
    if (widgetUrl_.empty()) {
        if (errorOccurFlag)
            errorOccurFlag->setActive(true);
    } else {
        widgetUrl = widgetUrl_;
    }
    log::info("init debug 1");
    startRoutine(loadImage(url, posX, posY, rotation_, sizeX, sizeY, inclinaison_, elevation_));
}

// The strings and numbers are taken by value because the routine outlives the call to init; a
// reference to the caller's `url` could dangle after the first wait.
Routine KorvelWidget::loadImage(std::string url, float posX, float posY, float rotation_,
                                float sizeX, float sizeY, float inclinaison_, float elevation_) {
    // The marker plane is x and z, so `posY` goes to z, while y carries half the elevation.
    transform().setLocalPosition({posX, elevation_ * 0.5f, posY});
    if (errorOccurFlag) {
        Vector3 p = errorOccurFlag->transform().localPosition();
        // Scales the indicator's present offset by the widget's size, so a second run on the same
        // widget would scale it again.
        errorOccurFlag->transform().setLocalPosition({p.x * sizeX, p.y * sizeY, p.z});
    }
    log::info("loadImage debug 1");
    if (widgetContainer) {
        Transform& container = widgetContainer->transform();
        // With a size of 2 by 1 the container sits at -1 in x and 0.5 in z.
        container.setLocalPosition({-sizeX * 0.5f, 0.0f, sizeY * 0.5f});
        container.setLocalScale({sizeX, 0.1f, sizeY});
        container.setLocalRotation(Quaternion::Euler(inclinaison_, rotation_, 0.0f));
        Vector3 p = container.localPosition();
        // With `sizeY` 2 and a tilt of 30 degrees the lift is 0.5. A flat widget, or a tilt
        // outside 0 to 90 degrees, gets none.
        if (inclinaison_ > 0.0f && inclinaison_ < 90.0f) {
            // Tilted about its centre, the near half of the widget would sink below the marker
            // plane by this much.
            p.y += sizeY * 0.5f * std::sin(inclinaison_ * Mathf::Deg2Rad);
        } else if (inclinaison_ == 90.0f) {
            p.y += sizeY * 0.5f;
        }
        container.setLocalPosition(p);
    }
    log::info("loadImage debug 2  URL =" + url);
    HttpClient* http = world().service<HttpClient>();
    if (http) {
        HttpRequest request = http->getTexture(url);
        co_await request;
        if (imagePlane) {
            std::shared_ptr<Texture2D> texture;
            // Reading the texture throws when the download or decoding failed; catching it here
            // lets the routine go on to OnLoadImageFinish with the placeholder.
            try {
                texture = request.texture();
            } catch (const std::exception& error) {
                log::error("Picture of layer " + bddid + " not shown (" + url + "): " +
                           (request.error().empty() ? std::string(error.what()) : request.error()));
                texture = noImageTexture;
            }
            imagePlane->material()->setMainTexture(texture);
        }
    } else if (imagePlane) {
        log::error("Picture of layer " + bddid + " not shown (" + url + "): no HTTP client");
        imagePlane->material()->setMainTexture(noImageTexture);
    }
    // Reached with or without a picture or an HTTP client, so subclasses always get their turn to
    // load the full content.
    OnLoadImageFinish();
    log::info("loadImage debug 3");
}

void KorvelWidget::OnLoadImageFinish() {
    if (imagePlane)
        imagePlane->node().setActive(true);
}

void KorvelWidget::FinishLoadContent() {
    if (!finishLoadContentEvent.empty()) {
        // The time sent is UTC, taken from the world's clock.
        finishLoadContentEvent.raise(bddid, formatUtcDateTime(utcNow(world())));
    }
}

void KorvelWidget::AddEventOnContent(int eventHappened) {
    if (!addEventOnContentEvt.empty())
        addEventOnContentEvt.raise(bddid, eventHappened);
}

void KorvelWidget::onDestroy() {
    ClickActionElement::onDestroy();
    if (imagePlane) {
        std::shared_ptr<Material> material = imagePlane->material();
        const std::shared_ptr<Texture> shown = material->mainTexture();
        // The placeholder is spared because it is not this widget's own picture.
        if (shown && shown != noImageTexture)
            destroyImmediate(*shown);
        // Keeps the material from holding on to a destroyed texture.
        material->setMainTexture(nullptr);
    }
    toDelete = false;
    // Removing the component takes its whole node along.
    world().destroy(node());
}

}  // namespace korvel
