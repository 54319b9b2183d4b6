/*
 * Attaches the open marker's shared budget to each GET before passing it on, or answers with a
 * failed request once that budget is spent.
 */
#include "content/marker_downloads.h"

#include "platform/download_budget.h"

namespace korvel {

MarkerDownloads::MarkerDownloads(HttpClient& inner, std::uint64_t capBytes)
    : inner_(inner), capBytes_(capBytes) {}

void MarkerDownloads::open(const std::string& markerUID) {
    // A new budget object, not the old one set back, so that the previous marker's running
    // downloads do not count against this one.
    budget_ = std::make_shared<DownloadBudget>("Marker " + markerUID, capBytes_);
}

void MarkerDownloads::close() {
    budget_.reset();
}

HttpRequest MarkerDownloads::send(HttpRequestParams params) {
    if (budget_ && params.method == "GET") {
        if (budget_->spent()) {
            budget_->leaveOut(params.url);
            return HttpRequest::failed(params.method, params.url, budget_->refusal());
        }
        params.budget = budget_;
    }
    return inner_.send(std::move(params));
}

}  // namespace korvel
