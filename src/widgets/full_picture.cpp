/*
 * Takes a widget from its preview to its full picture in two steps: one function makes the
 * request, the caller awaits it, and the other function applies the answer. An oversized picture
 * counts as a finished load, an unreadable one does not.
 */
#include "widgets/full_picture.h"

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "platform/http_client.h"
#include "widgets/korvel_widget.h"

namespace korvel {

HttpRequest requestFullPicture(KorvelWidget& widget) {
    HttpClient* http = widget.world().service<HttpClient>();
    // A request comes back here too, so the caller can await it and pass it on without a special
    // case.
    if (!http)
        return HttpRequest::failed("GET", widget.widgetUrl, "no HTTP client");
    return http->getTexture(widget.widgetUrl, {}, kMaxFullPictureSide);
}

FullPictureOutcome showFullPicture(KorvelWidget& widget, const HttpRequest& request) {
    // Tested before the texture is read, so an oversized picture never reaches the error path
    // below.
    if (request.textureTooLarge()) {
        log::warning("Full picture of layer " + widget.bddid + " kept as its preview (" +
                     widget.widgetUrl + "): " + request.error());
        widget.FinishLoadContent();
        return FullPictureOutcome::TooLarge;
    }
    std::shared_ptr<Texture2D> picture;
    try {
        picture = request.texture();
    } catch (const std::exception& error) {
        log::error("Full picture of layer " + widget.bddid + " not shown (" + widget.widgetUrl +
                   "): " + (request.error().empty() ? std::string(error.what()) : request.error()));
        if (widget.errorOccurFlag)
            widget.errorOccurFlag->setActive(true);
        return FullPictureOutcome::Failed;
    }
    if (widget.imagePlane) {
        Material& material = *widget.imagePlane->material();
        const std::shared_ptr<Texture> preview = material.mainTexture();
        // `noImageTexture` may be needed again, so it is the one texture spared here.
        if (preview && preview != widget.noImageTexture)
            destroyImmediate(*preview);
        material.setMainTexture(std::move(picture));
    }
    widget.FinishLoadContent();
    return FullPictureOutcome::Shown;
}

}  // namespace korvel
