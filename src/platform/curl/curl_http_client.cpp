/*
 * Checks each HTTP request before a transfer is started for it and hands the good ones to a worker
 * that runs them. A request with a malformed address, an unsupported scheme, or a header or form
 * type that could break a header line comes back as already failed, and nothing is started.
 * Otherwise a shared HttpRequestState is filled in here, the worker later writes the answer into
 * it through the queue, and the returned request holds it. The worker is also offered to the queue
 * as its waiter, so it has to be withdrawn from there before it shuts down.
 */
#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

#include "platform/curl/curl_transfer_worker.h"

namespace korvel {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The address must be an absolute http or https URL without control characters or spaces.
std::string addressProblem(const std::string& url) {
    for (const char c : url) {
        // Cast first, since plain char may be signed: the byte 0xC3 would otherwise be negative
        // and count as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            return "Malformed URL: " + url;
    }
    CURLU* parsed = curl_url();
    if (!parsed)
        return "Out of memory";
    std::string problem;
    char* scheme = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        problem = "Malformed URL: " + url;
    } else {
        std::string lower(scheme);
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "http" && lower != "https")
            problem = "Unsupported protocol: " + url;
    }
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return problem;
}

// Line breaks and NUL would end a header line early and start another.
bool breaksLine(const std::string& text) {
    // The length is given because the literal would otherwise end at its NUL, which would then not
    // be searched for.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

bool isSafeHeader(const std::pair<std::string, std::string>& header) {
    return !header.first.empty() && header.first.find(':') == std::string::npos &&
           !breaksLine(header.first) && !breaksLine(header.second);
}

}  // namespace

CurlHttpClient::CurlHttpClient(MainThreadQueue& queue, const ImageCodec& codec, HttpLimits limits)
    : queue_(queue) {
    initCurlOnce();
    worker_ = std::make_shared<CurlTransferWorker>(queue, codec, limits);
    // One client per queue reads its answers on the waiting thread; another one keeps to its
    // own thread.
    if (!queue_.waiter())
        queue_.setWaiter(worker_.get());
}

CurlHttpClient::~CurlHttpClient() {
    // Only the client that registered its worker withdraws it; another client on the same queue
    // leaves the waiter alone.
    if (queue_.waiter() == worker_.get())
        queue_.setWaiter(nullptr);
    worker_->shutdown();
}

HttpRequest CurlHttpClient::send(HttpRequestParams params) {
    if (std::string problem = addressProblem(params.url); !problem.empty()) {
        return HttpRequest::failed(params.method, params.url, std::move(problem));
    }
    for (const auto& header : params.headers) {
        if (!isSafeHeader(header)) {
            return HttpRequest::failed(params.method, params.url,
                                       "Invalid header \"" + header.first + "\"");
        }
    }
    // libcurl escapes part names and file names itself, but writes the type as given.
    if (params.form) {
        for (const auto& part : params.form->parts()) {
            if (breaksLine(part.mimeType)) {
                return HttpRequest::failed(params.method, params.url,
                                           "Invalid type of the form part \"" + part.name + "\"");
            }
        }
    }
    auto state = std::make_shared<HttpRequestState>();
    state->method = params.method;
    state->url = params.url;
    state->kind = params.kind;
    state->audioFormat = params.audioFormat;
    const std::uint64_t id = worker_->start(std::move(params), state, audioDecoder_);
    // A weak pointer, so that a request kept after the client does not keep the worker alive; its
    // abort then does nothing.
    state->abortTransfer = [weak = std::weak_ptr<CurlTransferWorker>(worker_), id] {
        if (auto worker = weak.lock())
            worker->cancel(id);
    };
    return HttpRequest(std::move(state));
}

std::size_t CurlHttpClient::activeTransfers() const {
    return worker_->activeTransfers();
}

}  // namespace korvel
