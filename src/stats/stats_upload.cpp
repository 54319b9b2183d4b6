#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/content_server.h"
#include "platform/http_client.h"
#include "platform/multipart_form.h"
#include "stats/stats_manager.h"

namespace korvel {

Routine StatsManager::StartRoutine() {
    const std::vector<std::shared_ptr<PendingStats>> pending = folder_.takePending();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Read one at a time: a run that cannot reach the server reads no more than one.
        if (!folder_.load(*pending[i]))
            continue;
        co_await PostStats(pending[i]);
        if (lastPostResult_ == HttpResult::ConnectionError) {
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
    co_await until([this] { return !lockForSaveSake; });
    const std::shared_ptr<MarkerStats> record = markerStats;
    if (!record || record->marker_ID.empty() || record->contents.empty()) {
        log::info("No tracking data found");
        if (closeApp)
            sendStatsDone.raise();
        co_return;
    }
    PushHistoricEvents();
    co_await SaveJsonFile();
    co_await PostStats(folder_.saved(savedText_));
    // A marker found while the upload ran keeps its own record.
    if (markerStats == record)
        markerStats.reset();
    if (closeApp)
        sendStatsDone.raise();
}

Routine StatsManager::PostStats(std::shared_ptr<PendingStats> document) {
    HttpClient* http = world().service<HttpClient>();
    const ContentServer* server = world().service<ContentServer>();
    MultipartForm form;
    form.addField(kFormField, document->text);
    log::warning(document->text);
    HttpRequest request =
        http && server
            ? http->postForm(server->baseUrl + kSendUrl, std::move(form))
            : HttpRequest::failed("POST", kSendUrl, "No content server to send statistics to");
    log::info("##### Start sending stat!");
    co_await request;
    lastPostResult_ = request.result();
    if (lastPostResult_ == HttpResult::Success) {
        log::info("##### Send stat complete!");
        folder_.accepted(*document);
    } else {
        log::error(request.error());
    }
}

}  // namespace korvel
