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
// response kind has its body cap. Audio clips are decoded, when a decoder is set, on the same
// thread as pictures. `queue` and `codec` must outlive the client; requests may
// outlive it (they then end with an error).
class CurlHttpClient : public HttpClient {
  public:
    CurlHttpClient(MainThreadQueue& queue, const ImageCodec& codec, HttpLimits limits = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpRequest send(HttpRequestParams params) override;

    // Decoder of the audio clip requests sent from now on; without one they keep only bytes.
    void setAudioClipDecoder(AudioClipDecoder decoder) {
        audioDecoder_ = std::make_shared<const AudioClipDecoder>(std::move(decoder));
    }

    // Transfers started and not yet finished or cancelled.
    std::size_t activeTransfers() const;

  private:
    MainThreadQueue& queue_;
    std::shared_ptr<CurlTransferWorker> worker_;
    std::shared_ptr<const AudioClipDecoder> audioDecoder_;
};

}  // namespace korvel
