/*
 * Runs a marker's content request as a coroutine that ends in one of two ways: the parsed marker
 * is placed on the target, or the failure is logged and the target cancelled. Unusable answers are
 * sorted out before parsing, and their reasons are thrown so that they share one path with parsing
 * and placing errors. The name-card fetch is a simpler variant that parses directly and only logs
 * a failure.
 */
#include "content/content_fetch.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "content/content_url.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/math/number_text.h"
#include "platform/http_client.h"

namespace korvel {

namespace {

// Exceptions from parsing or placing pass through to fetchContent, which turns them into a cancel.
// The marker is read from the shared manager, so parse() has to come first.
void handleAnswer(const std::string& answer, const std::string& markerUID,
                  ContentFetchTarget& target) {
    MarkerManager& manager = MarkerManager::GetInstance();
    manager.parse(answer);
    const MarkerData& marker = manager.marker;
    log::info("<color=orange>WIDTH </color>= " + toText(marker.width));
    log::info("<color=orange>HEIGHT </color>= " + toText(marker.height));
    if (marker.type == "vcard") {
        target.placeNamecard(markerUID, marker, namecardLayout(fitMarker(marker, markerUID)));
    } else {
        target.placeContent(manager, markerUID, true);
    }
}

// The server's own message in an error answer: the "error" member of a JSON object, else the
// start of the body.
std::string serverMessage(const std::string& body) {
    // The false turns exceptions off: text that is not JSON gives a discarded value, which is no
    // object, so the body itself is quoted.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_string())
            return error->get<std::string>();
    }
    constexpr std::size_t kShown = 200;
    return body.size() > kShown ? body.substr(0, kShown) + "..." : body;
}

// A JSON object that carries the server's "error" and nothing of a marker description.
bool isErrorObject(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("error"))
        return false;
    // {"error": "x"} counts as an error, but {"error": "x", "id": 5} does not and goes on to the
    // parser.
    for (const char* key : {"type", "id", "data", "target_width", "target_height", "target_url"}) {
        if (json.contains(key))
            return false;
    }
    return true;
}

// Why a finished request holds no content description; nothing when it may hold one.
std::optional<std::string> answerProblem(const HttpRequest& request) {
    const long status = request.responseCode();
    if (status == 0) {
        std::string error = request.error();
        std::string lower = error;
        // Only the copy is lowered, so the reason keeps its original wording. The unsigned char
        // parameter matters because tolower is undefined for most negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("timeout") != std::string::npos ||
            lower.find("timed out") != std::string::npos)
            return "timeout: " + error;
        return "no answer (" + error + ")";
    }
    const std::string body = request.text();
    // The status is judged before the transfer result, so a 404 is reported with the server's own
    // message rather than as an unusable answer.
    if (status < 200 || status > 299)
        return "HTTP " + std::to_string(status) + " from the server: " + serverMessage(body);
    if (request.result() != HttpResult::Success)
        return "HTTP " + std::to_string(status) + ", unusable answer: " + request.error();
    if (isErrorObject(body))
        return "HTTP " + std::to_string(status) + " with an error: " + serverMessage(body);
    return std::nullopt;
}

void fail(const std::string& markerUID, std::string_view reason, ContentFetchTarget& target) {
    log::warning("content of marker " + markerUID + ": " + std::string(reason));
    log::error("Error happened during content creation");
    target.OnCancel(true);
}

}  // namespace

// `source` and `markerUID` are taken by value because the coroutine still uses them after it has
// been suspended, when a caller's temporary would be gone.
Routine fetchContent(HttpClient& http, const Time& time, ContentSource source,
                     std::string markerUID, ContentFetchTarget& target) {
    const std::string url = contentUrl(source.baseUrl, markerUID, source.appName, source.deviceId);
    log::info("URL = " + url);
    HttpRequest request = http.getText(url);
    const std::int64_t deadline =
        time.unscaledNanoseconds() + static_cast<std::int64_t>(source.timeoutSeconds * 1e9);
    // Wakes on whichever comes first; a timeout of 15 seconds puts the deadline 15,000,000,000 ns
    // after the start. An answer that is done by the wake-up still counts, even past the deadline,
    // because isDone() is what decides below.
    co_await until([&request, &time, deadline] {
        return request.isDone() || time.unscaledNanoseconds() >= deadline;
    });
    try {
        if (!request.isDone()) {
            request = HttpRequest();
            throw std::runtime_error("timeout: no answer within " +
                                     toText(static_cast<float>(source.timeoutSeconds)) + " s");
        }
        const std::string answer = request.text();
        log::info("JSON = " + answer);
        if (const auto problem = answerProblem(request))
            throw std::runtime_error(*problem);
        // The text is already copied out, so the request can be let go before parsing and placing
        // begin.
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
    try {
        MarkerManager& manager = MarkerManager::GetInstance();
        manager.parse(answer);
        // Passes false for addMarker where the marker's own fetch passes true, as this content
        // joins a marker that is already open.
        target.placeContent(manager, markerUID, false);
    } catch (const std::exception& error) {
        log::error("Content of the card holder " + email + " not placed: " + error.what());
    } catch (...) {
        log::error("Content of the card holder " + email + " not placed: unknown error");
    }
}

}  // namespace korvel
