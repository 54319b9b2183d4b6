#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/curl/http_limits.h"
#include "platform/http_client.h"
#include "platform/image_codec.h"
#include "platform/worker_thread.h"

namespace korvel {

class MainThreadQueue;
struct CurlTransfer;

// The thread that drives every transfer of a CurlHttpClient through one libcurl multi handle.
// Requests come in through `start` and `cancel` from the main thread; results leave through the
// main-thread queue, pictures and audio clips after being decoded on a second thread.
class CurlTransferWorker {
  public:
    CurlTransferWorker(MainThreadQueue& queue, const ImageCodec& codec, HttpLimits limits);
    ~CurlTransferWorker();
    CurlTransferWorker(const CurlTransferWorker&) = delete;
    CurlTransferWorker& operator=(const CurlTransferWorker&) = delete;

    // Thread-safe. Returns the transfer's id. `audioDecoder` decodes an audio clip answer; may be
    // null.
    std::uint64_t start(HttpRequestParams params, const std::shared_ptr<HttpRequestState>& state,
                        std::shared_ptr<const AudioClipDecoder> audioDecoder = nullptr);
    // Thread-safe. Drops the transfer without any completion; unknown ids are ignored.
    void cancel(std::uint64_t id);
    // Ends the thread; transfers still running end with an error posted to the queue.
    void shutdown();

    std::size_t activeTransfers() const { return active_.load(); }

  private:
    struct Completion {
        std::weak_ptr<HttpRequestState> state;
        HttpResult result = HttpResult::Success;
        long responseCode = 0;
        std::string error;
        std::vector<std::uint8_t> body;
        std::string contentType;
        HttpHeaders headers;
        std::optional<DecodedImage> image;
        bool tooLarge = false;
        int pictureWidth = 0;
        int pictureHeight = 0;
        std::shared_ptr<AudioClip> clip;
    };

    // Decodes a texture answer, unless its header shows a picture beyond `maxSide`.
    void decodeTexture(Completion& completion, int maxSide) const;

    void run();
    void begin(std::unique_ptr<CurlTransfer> transfer);
    void drop(std::uint64_t id);
    void collectFinished();
    void decodeAndDeliver(CurlTransfer& transfer, Completion completion);
    Completion complete(CurlTransfer& transfer, int curlCode);
    void deliver(Completion completion);
    void release(CurlTransfer& transfer);
    std::size_t capFor(HttpResponseKind kind) const;

    MainThreadQueue& queue_;
    const ImageCodec& codec_;
    const HttpLimits limits_;
    void* multi_ = nullptr;  // CURLM*

    std::mutex mutex_;
    std::vector<std::unique_ptr<CurlTransfer>> incoming_;
    std::vector<std::uint64_t> cancels_;
    bool stopping_ = false;

    std::atomic<std::uint64_t> nextId_{1};
    std::atomic<std::size_t> active_{0};
    // Owned by the transfer thread.
    std::unordered_map<std::uint64_t, std::unique_ptr<CurlTransfer>> running_;
    std::vector<void*> idleEasy_;  // CURL*, reset and ready for the next transfer

    WorkerThread decoder_;
    std::thread thread_;
};

}  // namespace korvel
