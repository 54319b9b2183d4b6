#include "content/content_fetch.h"

#include <array>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <utility>

#include "content/content_url.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "platform/http_client.h"

namespace korvel {

namespace {

// A float in its shortest form, whatever the locale.
std::string numberText(float value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

void handleAnswer(const std::string& answer, const std::string& markerUID,
                  ContentFetchTarget& target) {
    log::info("JSON = " + answer);
    MarkerManager& manager = MarkerManager::GetInstance();
    manager.parse(answer);
    const MarkerData& marker = manager.marker;
    log::info("<color=orange>WIDTH </color>= " + numberText(marker.width));
    log::info("<color=orange>HEIGHT </color>= " + numberText(marker.height));
    if (marker.type == "vcard") {
        const auto layout = namecardLayout(marker.width, marker.height);
        if (!layout)
            throw std::runtime_error("the business card has no usable size (width " +
                                     numberText(marker.width) + ", height " +
                                     numberText(marker.height) + ")");
        target.placeNamecard(markerUID, marker, *layout);
    } else {
        target.placeContent(manager, markerUID, true);
    }
}

void fail(const std::string& markerUID, std::string_view reason, ContentFetchTarget& target) {
    log::warning("content of marker " + markerUID + ": " + std::string(reason));
    log::error("Error happened during content creation");
    target.OnCancel(true);
}

}  // namespace

Routine fetchContent(HttpClient& http, ContentSource source, std::string markerUID,
                     ContentFetchTarget& target) {
    const std::string url = contentUrl(source.baseUrl, markerUID, source.appName, source.deviceId);
    log::info("URL = " + url);
    HttpRequest request = http.getText(url);
    co_await request;
    if (request.result() != HttpResult::Success)
        log::warning("content request failed: " + request.error());
    try {
        const std::string answer = request.text();
        request = HttpRequest();
        handleAnswer(answer, markerUID, target);
    } catch (const std::exception& error) {
        fail(markerUID, error.what(), target);
    } catch (...) {
        fail(markerUID, "unknown error", target);
    }
}

Routine fetchNamecardContent(HttpClient& http, ContentSource source, std::string markerUID,
                             std::string email, ContentFetchTarget& target) {
    const std::string url =
        namecardContentUrl(source.baseUrl, markerUID, source.appName, source.deviceId, email);
    log::info("URL = " + url);
    HttpRequest request = http.getText(url);
    co_await request;
    const std::string answer = request.text();
    request = HttpRequest();
    log::info("JSON = " + answer);
    MarkerManager& manager = MarkerManager::GetInstance();
    manager.parse(answer);
    target.placeContent(manager, markerUID, false);
}

}  // namespace korvel
