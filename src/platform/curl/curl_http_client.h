#pragma once

#include <cstddef>
#include <memory>

#include "platform/curl/http_limits.h"
#include "platform/http_client.h"

namespace korvel {

class ImageCodec;
class MainThreadQueue;
class CurlTransferWorker;

// HttpClient on libcurl's multi interface: every transfer runs on one worker thread, pictures
// are decoded on a second one, and completions are posted to `queue`. TLS peers are verified,
// only http and https are spoken (redirects included, at most `maxRedirects`), and each
// response kind has its body cap. `queue` and `codec` must outlive the client; requests may
// outlive it (they then end with an error).
class CurlHttpClient : public HttpClient {
  public:
    CurlHttpClient(MainThreadQueue& queue, const ImageCodec& codec, HttpLimits limits = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpRequest send(HttpRequestSpec spec) override;

    // Transfers started and not yet finished or cancelled.
    std::size_t activeTransfers() const;

  private:
    std::shared_ptr<CurlTransferWorker> worker_;
};

}  // namespace korvel
