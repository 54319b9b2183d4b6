#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "platform/curl/http_limits.h"
#include "platform/http_client.h"
#include "platform/image_codec.h"
#include "platform/worker_thread.h"

namespace korvel {

class MainThreadQueue;
struct CurlTransfer;

// The transfers of a CurlHttpClient on one libcurl multi handle, driven by socket events. A
// request is started on the calling thread itself when the multi handle is free, so that it goes
// on the wire at once; the transfer thread then waits on the sockets and reads the answers.
// Results leave through the main-thread queue, pictures and audio clips after being decoded on a
// second thread. While the main thread waits for its queue, it reads the answers itself, so that
// they reach it without a hand-off from the transfer thread.
class CurlTransferWorker : public QueueWaiter {
  public:
    CurlTransferWorker(MainThreadQueue& queue, const ImageCodec& codec, HttpLimits limits);
    ~CurlTransferWorker() override;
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

    // The queue's thread waits on the transfers' sockets, with the transfer thread kept off them.
    bool waitOnCaller(std::chrono::steady_clock::time_point deadline) override;
    void wakeCaller() override;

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
        // Set when the download was left out to keep within this budget.
        std::shared_ptr<DownloadBudget> leftOutBy;
    };

    // Decodes a texture answer, unless its header shows a picture beyond `maxSide`.
    void decodeTexture(Completion& completion, int maxSide) const;

    void run();
    // The members below run with multiMutex_ held.
    // Takes what other threads queued; false once stopping.
    bool takeQueued();
    void begin(std::unique_ptr<CurlTransfer> transfer);
    void drop(std::uint64_t id);
    // Lets libcurl act on a socket (or on its timer) and hands out what finished.
    void act(int socket, int events);
    // Acts on every socket that is ready now.
    void actOnReadySockets();
    // Runs the timeouts libcurl asked to run at once, then hands out what finished.
    void settle();
    void collectFinished();
    void failAll();
    static int onSocket(void* easy, int socket, int what, void* self, void* socketData);
    static int onTimer(void* multi, long timeoutMs, void* self);
    void wake() const;
    void decodeAndDeliver(CurlTransfer& transfer, Completion completion);
    Completion complete(CurlTransfer& transfer, int curlCode);
    // Posts what the holder of the multi handle made ready, once it has let go of the handle:
    // the main thread then finds it free to start its next request at once.
    void deliverReady(std::unique_lock<std::mutex>& multi);
    void deliver(Completion completion);
    void release(CurlTransfer& transfer);
    std::size_t capFor(HttpResponseKind kind) const;

    MainThreadQueue& queue_;
    const ImageCodec& codec_;
    const HttpLimits limits_;
    void* multi_ = nullptr;  // CURLM*
    int epoll_ = -1;         // the transfer thread's: wakeFd_, timerFd_ and sockets_
    int sockets_ = -1;       // epoll of the transfers' sockets
    int callerEpoll_ = -1;   // the waiting caller's: sockets_ and callerWakeFd_
    int callerWakeFd_ = -1;  // eventfd: something was posted while the caller waited
    int wakeFd_ = -1;        // eventfd: queued work or shutdown
    int timerFd_ = -1;       // libcurl's next timeout

    std::mutex multiMutex_;  // the multi handle and every member up to stopped_
    std::mutex mutex_;       // incoming_, cancels_, stopping_
    std::vector<std::unique_ptr<CurlTransfer>> incoming_;
    std::vector<std::uint64_t> cancels_;
    bool stopping_ = false;

    std::atomic<std::uint64_t> nextId_{1};
    std::atomic<std::size_t> active_{0};
    std::atomic<bool> callerWaiting_{false};
    std::unordered_map<std::uint64_t, std::unique_ptr<CurlTransfer>> running_;
    std::vector<void*> idleEasy_;    // CURL*, reset and ready for the next transfer
    std::vector<Completion> ready_;  // finished, posted once the multi handle is let go
    bool actNow_ = false;            // libcurl asked for its timeout to be handled at once
    bool timerUnset_ = false;        // and has set no timer since
    bool stopped_ = false;           // the transfer thread has ended every transfer

    WorkerThread decoder_;
    std::thread thread_;
};

}  // namespace korvel
