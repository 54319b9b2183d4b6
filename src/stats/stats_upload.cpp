#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>

#include "content/content_url.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/content_server.h"
#include "platform/http_client.h"
#include "platform/multipart_form.h"
#include "stats/stats_manager.h"

namespace korvel {
namespace {

// A page meant for a person, such as the login page of a captive portal, by its type or by its
// first bytes.
bool isHtmlPage(const HttpRequest& request) {
    std::string type = request.contentType();
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type.find("text/html") != std::string::npos ||
        type.find("application/xhtml") != std::string::npos)
        return true;
    const std::span<const std::uint8_t> body = request.data();
    std::size_t first = 0;
    while (first < body.size() && std::isspace(body[first]))
        ++first;
    std::string start(
        body.begin() + static_cast<std::ptrdiff_t>(first),
        body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), first + 14)));
    for (char& c : start)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return start.starts_with("<!doctype html") || start.starts_with("<html");
}

}  // namespace

Routine StatsManager::StartRoutine() {
    const std::vector<std::shared_ptr<PendingStats>> pending = folder_.takePending();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Read one at a time: a run that cannot reach the server reads no more than one.
        if (!folder_.load(*pending[i]))
            continue;
        co_await PostStats(pending[i]);
        if (lastPost_ == PostOutcome::Unreachable) {
            log::warning("Statistics server unreachable: " + std::to_string(pending.size() - i) +
                         " documents kept for the next start");
            break;
        }
    }
    fillDeviceData();
    started_ = true;
    GetUserLocation();
}

Routine StatsManager::SendStat() {
    ++sendsInFlight_;
    co_await until([this] { return !lockForSaveSake; });
    const std::shared_ptr<MarkerStats> record = markerStats;
    if (!record || record->marker_ID.empty() || record->contents.empty()) {
        log::info("No tracking data found");
    } else {
        PushHistoricEvents();
        co_await SaveJsonFile();
        if (lastSaveWritten_) {
            co_await PostStats(folder_.saved(savedText_));
        } else {
            // Only a document on disk is sent: the older save still there would be sent again
            // at the next start, and the visit stored twice.
            log::error("Statistics of marker " + record->marker_ID +
                       " not saved, kept in memory for the next save and not sent");
            folder_.keepUnsaved(savedText_, lastSavedRecord_.lock() == record);
        }
        // A marker found while the upload ran keeps its own record.
        if (markerStats == record)
            markerStats.reset();
    }
    --sendsInFlight_;
    finishQuit();
}

Routine StatsManager::PostStats(std::shared_ptr<PendingStats> document) {
    HttpClient* http = world().service<HttpClient>();
    const ContentServer* server = world().service<ContentServer>();
    log::info(document->text);
    HttpRequest request;
    if (http && server) {
        HttpRequestParams params;
        params.method = "POST";
        params.url = serverUrl(server->baseUrl, kSendUrl);
        params.form.emplace().addField(kFormField, document->text);
        // A redirect is no proof that the document reached the server.
        params.followRedirects = false;
        request = http->send(std::move(params));
    } else {
        request = HttpRequest::failed("POST", kSendUrl, "No content server to send statistics to");
    }
    log::info("##### Start sending stat!");
    co_await request;
    const long status = request.responseCode();
    if (request.result() == HttpResult::Success && status >= 200 && status < 300 &&
        !isHtmlPage(request)) {
        lastPost_ = PostOutcome::Delivered;
        log::info("##### Send stat complete!");
        folder_.accepted(*document);
    } else if (request.result() == HttpResult::ConnectionError) {
        lastPost_ = PostOutcome::Unreachable;
        log::error(request.error());
    } else {
        // A redirect or a page for a person is what a captive portal answers: the server may
        // never have seen the document.
        const bool portal = (status >= 300 && status < 400) || isHtmlPage(request);
        lastPost_ = portal ? PostOutcome::Unreachable : PostOutcome::Refused;
        log::error("Statistics not accepted, kept for the next start: " +
                   (request.error().empty() ? "HTTP " + std::to_string(status) +
                                                  (portal ? " (not the statistics server)" : "")
                                            : request.error()));
    }
}

}  // namespace korvel
