#include "ocr/namecard_content.h"

#include "content/content_fetch.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/content_server.h"
#include "platform/device.h"
#include "platform/http_client.h"

namespace korvel {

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
    startRoutine(fetchNamecardContent(*http, std::move(source), markerUID, email, *contentMNG));
}

}  // namespace korvel
