/*
 * Runs HTTP transfers on libcurl's socket interface, driven by epoll, and posts their outcomes to
 * the queue. A transfer is configured, added to the multi handle and kept in running_ until
 * libcurl reports it done; its completion then goes to the queue directly or by way of the
 * decoder. Whoever holds multiMutex_ may drive the handle: the transfer thread, a thread that
 * starts or cancels a request, or one that waits for answers. mutex_ guards the lists handed to
 * the transfer thread and the stop flag. After work on the handle, settle() runs the timeouts
 * already due and collects what has finished.
 */
#include "platform/curl/curl_transfer_worker.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/core/main_thread_queue.h"
#include "engine/media/audio_clip.h"
#include "engine/render/texture2d.h"
#include "platform/download_budget.h"

namespace korvel {

// One transfer as the transfer thread sees it.
struct CurlTransfer {
    std::uint64_t id = 0;
    HttpRequestParams params;
    // Weak, so that a request nobody holds any more is not kept alive by its transfer; progress is
    // shared separately and can be written without locking the state.
    std::weak_ptr<HttpRequestState> state;
    std::shared_ptr<std::atomic<float>> progress;
    std::shared_ptr<const AudioClipDecoder> audioDecoder;
    std::size_t cap = 0;

    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headerList = nullptr;

    std::vector<std::uint8_t> body;
    bool overCap = false;
    bool overBudget = false;
    std::uint64_t charged = 0;  // bytes taken from params.budget
    std::string statusLine;
    HttpHeaders responseHeaders;
    // libcurl writes here while the handle is in use, so the transfer must keep its address: it
    // lives in a unique_ptr and only the pointer moves.
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

constexpr std::size_t kMaxIdleHandles = 16;

// Takes one piece of the body; returning fewer bytes than were passed makes libcurl end the
// transfer. The flags set before such a return let complete() tell the reasons apart.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<CurlTransfer*>(user);
    const std::size_t length = size * count;
    // Needed for bodies that come without a length; an announced one beyond the cap is normally
    // refused earlier through CURLOPT_MAXFILESIZE_LARGE. The check comes before anything is
    // stored, so body never exceeds cap.
    if (transfer->body.size() + length > transfer->cap) {
        transfer->overCap = true;
        return 0;  // makes curl stop with a write error
    }
    curl_off_t announced = -1;
    if (transfer->body.empty()) {
        // One allocation for a body of announced length, instead of a copy at each doubling.
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            transfer->body.reserve(std::min(static_cast<std::size_t>(announced), transfer->cap));
    }
    if (transfer->params.budget) {
        // A body of announced length is charged whole with its first bytes: a download that does
        // not fit is left out before the rest of it comes, and never cut halfway.
        const std::uint64_t needed =
            std::max<std::uint64_t>(transfer->body.size() + length, announced > 0 ? announced : 0);
        // With 1000 bytes announced and pieces of 400, 400 and 200, the first call takes 1000 from
        // the budget and the later ones nothing, as 800 and then 1000 do not exceed charged.
        // Without a length each piece is charged as it comes.
        if (needed > transfer->charged) {
            if (!transfer->params.budget->take(needed - transfer->charged)) {
                transfer->overBudget = true;
                return 0;
            }
            transfer->charged = needed;
        }
    }
    transfer->body.insert(transfer->body.end(), data, data + length);
    return length;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// libcurl calls this once per complete header line, with its line break and without a closing NUL.
// "Content-Type: text/html" is split into name and value; the blank line that ends the headers has
// no colon and is passed over.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<CurlTransfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (after a redirect or an interim status): forget the previous one.
        transfer->statusLine = trimmed(line);
        transfer->responseHeaders.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer->responseHeaders.emplace_back(trimmed(line.substr(0, colon)),
                                               trimmed(line.substr(colon + 1)));
    }
    return length;
}

// The total is 0 while the length is unknown, and progress then keeps its last value. 250 of 1000
// bytes store 0.25, and deliver() stores the final 1. Returning 0 lets the transfer go on.
int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
               curl_off_t) {
    auto* transfer = static_cast<CurlTransfer*>(user);
    if (downloadTotal > 0) {
        const double share = static_cast<double>(downloadNow) / static_cast<double>(downloadTotal);
        transfer->progress->store(static_cast<float>(std::clamp(share, 0.0, 1.0)));
    }
    return 0;
}

// Sets up a handle that is new or has been reset, so options left out here have libcurl's
// defaults. The handle keeps pointers to t, which must therefore outlive its use.
bool configure(CurlTransfer& t, const HttpLimits& limits) {
    CURL* e = t.easy;
    const HttpRequestParams& params = t.params;
    // The address and the protocol limits must be accepted, or begin() reports a failure and
    // nothing is sent. Without the limits a redirect could lead to another protocol.
    bool ok = curl_easy_setopt(e, CURLOPT_URL, params.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (!ok)
        return false;
    // Lets collectFinished() get from the easy handle in libcurl's message back to this transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, params.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // onProgress is called only when this is 0; libcurl's default turns progress off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));

    for (const auto& [name, value] : params.headers) {
        t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    }
    if (params.form) {
        t.mime = curl_mime_init(e);
        for (const auto& part : params.form->parts()) {
            curl_mimepart* p = curl_mime_addpart(t.mime);
            curl_mime_name(p, part.name.c_str());
            curl_mime_data(p, reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
            if (part.isFile()) {
                curl_mime_filename(p, part.fileName.c_str());
                curl_mime_type(p, part.mimeType.c_str());
            }
        }
        // Makes the request a POST; params.method plays no part when there is a form.
        curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
        // The whole body goes at once; waiting for "100 Continue" only adds a round trip.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
    } else if (params.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the method word of the request; libcurl still handles it like a GET,
        // without a body.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, params.method.c_str());
    }
    if (t.headerList)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    return true;
}

std::string transportError(int code, const char* detail) {
    std::string message = curl_easy_strerror(static_cast<CURLcode>(code));
    if (detail && *detail)
        message += std::string(": ") + detail;
    return message;
}

}  // namespace

CurlTransferWorker::CurlTransferWorker(MainThreadQueue& queue, const ImageCodec& codec,
                                       HttpLimits limits)
    : queue_(queue), codec_(codec), limits_(limits) {
    // sockets_ holds the sockets of the transfers and is itself watched by two other sets: epoll_,
    // on which the transfer thread waits, and callerEpoll_, for a thread in waitOnCaller(). Who
    // reacts to the sockets is thus changed by one removal from epoll_, whatever the number of
    // transfers.
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    sockets_ = ::epoll_create1(EPOLL_CLOEXEC);
    callerEpoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    callerWakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    CURLM* multi = curl_multi_init();
    // Everything is created first and checked together, so one branch can undo whatever part
    // succeeded. The destructor does not run when the constructor throws.
    const int fds[] = {epoll_, sockets_, callerEpoll_, wakeFd_, callerWakeFd_, timerFd_};
    if (std::any_of(std::begin(fds), std::end(fds), [](int fd) { return fd < 0; }) || !multi) {
        curl_multi_cleanup(multi);
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
        throw std::runtime_error("Cannot set up the HTTP transfer thread");
    }
    const std::pair<int, int> watches[] = {{epoll_, wakeFd_},
                                           {epoll_, timerFd_},
                                           {epoll_, sockets_},
                                           {callerEpoll_, sockets_},
                                           {callerEpoll_, callerWakeFd_}};
    for (const auto& [set, fd] : watches) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &event);
    }
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, limits_.maxConnectionsPerHost);
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlTransferWorker::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlTransferWorker::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    // Set before the thread starts, since the thread uses multi_ without a check.
    multi_ = multi;
    thread_ = std::thread([this] { run(); });
}

// The thread has to end before the handles it uses go. The multi handle goes before the
// descriptors, because its cleanup closes connections and may still call onSocket(), which uses
// sockets_.
CurlTransferWorker::~CurlTransferWorker() {
    shutdown();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    for (const int fd : {epoll_, sockets_, callerEpoll_, wakeFd_, callerWakeFd_, timerFd_})
        ::close(fd);
}

// May be called twice, as by the client and then by the destructor: the second call finds
// stopping_ set and returns. The lock is released before the join because the transfer thread
// needs mutex_ to see the flag.
void CurlTransferWorker::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake();
    thread_.join();
}

void CurlTransferWorker::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

// Takes a request either straight to libcurl on the calling thread or, when the multi handle is
// busy, to incoming_ for the transfer thread. An id is returned even when the worker is stopping;
// the state is then failed right here.
std::uint64_t CurlTransferWorker::start(HttpRequestParams params,
                                        const std::shared_ptr<HttpRequestState>& state,
                                        std::shared_ptr<const AudioClipDecoder> audioDecoder) {
    auto transfer = std::make_unique<CurlTransfer>();
    transfer->id = nextId_++;
    transfer->cap = capFor(params.kind);
    transfer->params = std::move(params);
    transfer->state = state;
    transfer->progress = state->progress;
    transfer->audioDecoder = std::move(audioDecoder);
    const std::uint64_t id = transfer->id;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            state->fail(HttpResult::ConnectionError, "HTTP client shut down");
            return id;
        }
        ++active_;
    }
    // Started here when the transfer thread is not busy with the multi handle: the request
    // leaves now instead of after the transfer thread has woken up. Otherwise it waits for it.
    if (std::unique_lock multi(multiMutex_, std::try_to_lock); multi && !stopped_) {
        begin(std::move(transfer));
        settle();
        deliverReady(multi);
        return id;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    wake();
    return id;
}

void CurlTransferWorker::cancel(std::uint64_t id) {
    if (std::unique_lock multi(multiMutex_, std::try_to_lock); multi && !stopped_) {
        drop(id);
        settle();
        // Nothing is delivered for the cancelled transfer itself, but settle() may have finished
        // others, whose completions wait in ready_.
        deliverReady(multi);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        cancels_.push_back(id);
    }
    wake();
}

std::size_t CurlTransferWorker::capFor(HttpResponseKind kind) const {
    switch (kind) {
        case HttpResponseKind::Text:
            return limits_.maxTextBytes;
        case HttpResponseKind::Bytes:
            return limits_.maxBytes;
        case HttpResponseKind::Texture:
            return limits_.maxTextureBytes;
        case HttpResponseKind::AudioClip:
            return limits_.maxAudioBytes;
    }
    return limits_.maxTextBytes;
}

// libcurl calls this from within its own functions whenever the events it waits for on a socket
// change. socketData is null until curl_multi_assign() marks the socket, which tells adding from
// modifying; only that difference is used, not the pointer's target.
int CurlTransferWorker::onSocket(void*, int socket, int what, void* self, void* socketData) {
    auto* worker = static_cast<CurlTransferWorker*>(self);
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(worker->sockets_, EPOLL_CTL_DEL, socket, nullptr);
        return 0;
    }
    epoll_event event{};
    event.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    event.data.fd = socket;
    // Takes effect at once, even while the transfer thread waits. libcurl keeps the mark of a
    // socket already added until it removes it.
    if (socketData != nullptr) {
        ::epoll_ctl(worker->sockets_, EPOLL_CTL_MOD, socket, &event);
    } else if (::epoll_ctl(worker->sockets_, EPOLL_CTL_ADD, socket, &event) == 0) {
        curl_multi_assign(static_cast<CURLM*>(worker->multi_), socket, worker);
    }
    return 0;
}

// libcurl has one timeout for the whole multi handle, and each call replaces the last one. 1500 ms
// arm the timer with 1 s and 500,000,000 ns; -1 leaves `when` at zero, which disarms it; 0 leaves
// the timer alone and is run by settle().
int CurlTransferWorker::onTimer(void*, long timeoutMs, void* self) {
    auto* worker = static_cast<CurlTransferWorker*>(self);
    // A timeout due now is handled by whoever holds the multi handle, before it lets go of it.
    worker->actNow_ = timeoutMs == 0;
    worker->timerUnset_ = timeoutMs == 0;
    itimerspec when{};
    if (timeoutMs > 0) {
        when.it_value.tv_sec = timeoutMs / 1000;
        when.it_value.tv_nsec = (timeoutMs % 1000) * 1'000'000;
    }
    if (timeoutMs != 0)
        ::timerfd_settime(worker->timerFd_, 0, &when, nullptr);
    return 0;
}

// Needs multiMutex_, because libcurl may call onSocket() and onTimer() from here. For a timeout,
// socket is CURL_SOCKET_TIMEOUT and events is 0.
void CurlTransferWorker::act(int socket, int events) {
    auto* multi = static_cast<CURLM*>(multi_);
    int stillRunning = 0;
    curl_multi_socket_action(multi, socket, events, &stillRunning);
    settle();
}

void CurlTransferWorker::actOnReadySockets() {
    constexpr int kMaxEvents = 32;
    epoll_event events[kMaxEvents];
    // Waits 0 ms, so it only picks up what is ready. Watching is level-triggered: sockets beyond
    // the first 32 stay ready and are reported by the next wait. A result of -1 skips the loop.
    const int count = ::epoll_wait(sockets_, events, kMaxEvents, 0);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t e = events[i].events;
        act(events[i].data.fd, (e & EPOLLIN ? CURL_CSELECT_IN : 0) |
                                   (e & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
                                   (e & (EPOLLERR | EPOLLHUP) ? CURL_CSELECT_ERR : 0));
    }
}

// Lets the calling thread react to the transfers' sockets itself until it is woken, a socket is
// ready or the deadline passes. False means that there was nothing to wait for here; true says
// only that the wait is over, not that an answer came.
bool CurlTransferWorker::waitOnCaller(std::chrono::steady_clock::time_point deadline) {
    // The transfer thread holds the transfers only while it acts on them, never while it waits.
    std::unique_lock multi(multiMutex_);
    if (stopped_ || running_.empty())
        return false;
    // The transfer thread no longer wakes for the sockets; it still runs the timeouts and
    // the requests of other threads.
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, sockets_, nullptr);
    callerWaiting_ = true;
    multi.unlock();
    // A post made before the flag was up did not wake the caller: it is seen here.
    if (queue_.pending() == 0) {
        // Rounded up: with 0.4 ms left, rounding down would give 0, and a caller that loops would
        // spin until the deadline. A deadline already past gives a count the clamp turns into 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        epoll_event events[2];
        const int count = ::epoll_wait(callerEpoll_, events, 2,
                                       static_cast<int>(std::clamp<std::int64_t>(
                                           left.count(), 0, std::numeric_limits<int>::max())));
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd == callerWakeFd_) {
                // Reading sets the counter back to 0; otherwise the next wait would return at
                // once.
                std::uint64_t ticks = 0;
                [[maybe_unused]] const auto got = ::read(callerWakeFd_, &ticks, sizeof ticks);
            }
        }
    }
    callerWaiting_ = false;
    multi.lock();
    // stopped_ is asked again, since the transfer thread may have ended while the lock was free.
    if (!stopped_)
        actOnReadySockets();
    // Adding a set that is already ready reports it at once, so sockets left over from this call
    // wake the transfer thread.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = sockets_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, sockets_, &event);
    deliverReady(multi);
    return true;
}

void CurlTransferWorker::wakeCaller() {
    if (!callerWaiting_)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(callerWakeFd_, &one, sizeof one);
}

// Ends a round of work on the multi handle: runs timeouts that are due, then hands on finished
// transfers, until libcurl asks for no more at once. Completions may be left in ready_, so
// deliverReady() has to follow.
void CurlTransferWorker::settle() {
    auto* multi = static_cast<CURLM*>(multi_);
    // Handing out a finished transfer frees its connection for one that waited: libcurl then
    // asks again for its timeout at once.
    do {
        while (actNow_) {
            // Cleared before the call, because onTimer() may set it again during it.
            actNow_ = false;
            int stillRunning = 0;
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &stillRunning);
        }
        collectFinished();
    } while (actNow_);
    if (timerUnset_) {
        // A timeout less than a millisecond away may not have expired yet, and libcurl does
        // not call again for the same expiry: the timer wakes the transfer thread for it.
        timerUnset_ = false;
        itimerspec soon{};
        soon.it_value.tv_nsec = 1'000'000;
        ::timerfd_settime(timerFd_, 0, &soon, nullptr);
    }
}

// Takes over queued work; false tells run() to stop. The lists are swapped out under mutex_, so
// that other threads can queue more while begin() and drop() run.
bool CurlTransferWorker::takeQueued() {
    std::vector<std::unique_ptr<CurlTransfer>> incoming;
    std::vector<std::uint64_t> cancels;
    {
        std::lock_guard lock(mutex_);
        incoming.swap(incoming_);
        cancels.swap(cancels_);
        if (stopping_) {
            // These were never begun, but in running_ failAll() finds them and reports their
            // failure like the others'.
            for (auto& transfer : incoming)
                running_.emplace(transfer->id, std::move(transfer));
            return false;
        }
    }
    // Starts go before cancels, so that a transfer queued and cancelled in the same round is in
    // running_ when drop() looks for it.
    for (auto& transfer : incoming)
        begin(std::move(transfer));
    for (const auto id : cancels)
        drop(id);
    settle();
    return true;
}

void CurlTransferWorker::run() {
    constexpr int kMaxEvents = 32;
    epoll_event events[kMaxEvents];
    for (;;) {
        // Waits without multiMutex_, which leaves the handle free for start(), cancel() and
        // waitOnCaller().
        const int count = ::epoll_wait(epoll_, events, kMaxEvents, -1);
        std::unique_lock multi(multiMutex_);
        if (!takeQueued()) {
            // Also releases multiMutex_, which failAll() locks again.
            deliverReady(multi);
            break;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            std::uint64_t ticks = 0;
            if (fd == wakeFd_) {
                [[maybe_unused]] const auto got = ::read(wakeFd_, &ticks, sizeof ticks);
            } else if (fd == timerFd_) {
                [[maybe_unused]] const auto got = ::read(timerFd_, &ticks, sizeof ticks);
                act(CURL_SOCKET_TIMEOUT, 0);
            } else if (fd == sockets_) {
                actOnReadySockets();
            }
        }
        deliverReady(multi);
    }
    failAll();
}

// Runs last on the transfer thread. release() puts handles into idleEasy_, so that list is emptied
// after the loop; stopped_, set under the lock, then keeps start(), cancel() and waitOnCaller()
// off the multi handle.
void CurlTransferWorker::failAll() {
    std::lock_guard multi(multiMutex_);
    for (auto& [id, transfer] : running_) {
        Completion failure;
        failure.state = transfer->state;
        failure.result = HttpResult::ConnectionError;
        failure.error = "HTTP client shut down";
        deliver(std::move(failure));
        release(*transfer);
    }
    running_.clear();
    active_ = 0;
    for (CURL* easy : idleEasy_)
        curl_easy_cleanup(easy);
    idleEasy_.clear();
    stopped_ = true;
}

// A transfer that cannot start is reported through ready_, like one that failed later. Adding a
// handle only makes libcurl ask for a timeout, so the request gets going in the settle() that
// follows.
void CurlTransferWorker::begin(std::unique_ptr<CurlTransfer> transfer) {
    if (idleEasy_.empty()) {
        transfer->easy = curl_easy_init();
    } else {
        transfer->easy = idleEasy_.back();
        idleEasy_.pop_back();
    }
    if (!transfer->easy || !configure(*transfer, limits_) ||
        curl_multi_add_handle(static_cast<CURLM*>(multi_), transfer->easy) != CURLM_OK) {
        Completion failure;
        failure.state = transfer->state;
        failure.result = HttpResult::ConnectionError;
        failure.error = "Cannot start the transfer of " + transfer->params.url;
        release(*transfer);
        --active_;
        ready_.push_back(std::move(failure));
        return;
    }
    const std::uint64_t id = transfer->id;
    running_.emplace(id, std::move(transfer));
}

void CurlTransferWorker::drop(std::uint64_t id) {
    const auto it = running_.find(id);
    if (it == running_.end())
        return;
    release(*it->second);
    running_.erase(it);
    --active_;
}

// The handle goes first: until it is removed and reset or freed, it refers to the form and the
// header list. The pointers are cleared, so a second call does nothing.
void CurlTransferWorker::release(CurlTransfer& transfer) {
    if (transfer.easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer.easy);
        // A reset handle keeps its buffers, so the next transfer needs no new allocations.
        if (idleEasy_.size() < kMaxIdleHandles) {
            curl_easy_reset(transfer.easy);
            idleEasy_.push_back(transfer.easy);
        } else {
            curl_easy_cleanup(transfer.easy);
        }
        transfer.easy = nullptr;
    }
    curl_mime_free(transfer.mime);
    transfer.mime = nullptr;
    curl_slist_free_all(transfer.headerList);
    transfer.headerList = nullptr;
}

void CurlTransferWorker::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CurlTransfer* finished = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &finished);
        // The message belongs to libcurl and does not outlast the removal of its handle, so the
        // result is copied before release().
        const CURLcode code = message->data.result;
        // Not tested for end(): begin() puts a transfer into running_ right after adding its
        // handle, before libcurl is driven again.
        const auto it = running_.find(finished->id);
        const std::unique_ptr<CurlTransfer> transfer = std::move(it->second);
        running_.erase(it);
        Completion completion = complete(*transfer, code);
        // Counted out before the completion is posted, so that a main thread which sees the
        // request done never sees it still active; the handle is put away after it, off the
        // answer's way.
        --active_;
        decodeAndDeliver(*transfer, std::move(completion));
        release(*transfer);
    }
}

// Pictures and clips are decoded through decoder_, so that multiMutex_ is not held meanwhile.
// Those tasks call deliver() themselves, since ready_ belongs to the holder of that lock. An audio
// request without a decoder is delivered as bytes.
void CurlTransferWorker::decodeAndDeliver(CurlTransfer& transfer, Completion completion) {
    const HttpResponseKind kind = transfer.params.kind;
    if (completion.result != HttpResult::Success) {
        ready_.push_back(std::move(completion));
    } else if (kind == HttpResponseKind::Texture) {
        decoder_.post([this, maxSide = transfer.params.maxTextureSide,
                       completion = std::move(completion)]() mutable {
            decodeTexture(completion, maxSide);
            deliver(std::move(completion));
        });
    } else if (kind == HttpResponseKind::AudioClip && transfer.audioDecoder) {
        decoder_.post([this, decode = transfer.audioDecoder, format = transfer.params.audioFormat,
                       name = transfer.params.url, completion = std::move(completion)]() mutable {
            std::string error;
            completion.clip = (*decode)(completion.body, format, name, error);
            if (!completion.clip) {
                completion.result = HttpResult::DataProcessingError;
                completion.error = "Cannot decode the audio clip: " +
                                   (error.empty() ? std::string("unknown format") : error);
            }
            deliver(std::move(completion));
        });
    } else {
        ready_.push_back(std::move(completion));
    }
}

void CurlTransferWorker::decodeTexture(Completion& completion, int maxSide) const {
    if (maxSide > 0) {
        // The header alone is read, so that a picture beyond the bound costs no decoding,
        // whatever the codec's own limits would say of it.
        const ImageInfo info = codec_.readInfo(completion.body);
        completion.pictureWidth = info.width;
        completion.pictureHeight = info.height;
        // One side is enough: with maxSide 2048 a picture of 4096 x 100 is refused, and one of
        // 2048 x 2048 goes on to be decoded. A bound of 0 or less skips the check.
        if (info.width > maxSide || info.height > maxSide) {
            completion.tooLarge = true;
            completion.result = HttpResult::DataProcessingError;
            completion.error = "Picture too large to show: " + std::to_string(info.width) + " x " +
                               std::to_string(info.height) + ", more than " +
                               std::to_string(maxSide) + " pixels on a side";
            return;
        }
    }
    DecodedImage image = codec_.decode(completion.body);
    if (image.ok()) {
        completion.pictureWidth = image.width;
        completion.pictureHeight = image.height;
        completion.image = std::move(image);
    } else {
        completion.result = HttpResult::DataProcessingError;
        completion.error = "Cannot decode the texture: " + image.error;
    }
}

// Turns the end of a transfer into a result, the first matching case winning. The refusals by
// onBody() come before the code, since they also end in a write error that would otherwise be
// reported as a connection error.
CurlTransferWorker::Completion CurlTransferWorker::complete(CurlTransfer& t, int code) {
    Completion c;
    c.state = t.state;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &c.responseCode);
    const char* contentType = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &contentType);
    // The text belongs to the handle and is null when no such header came; it is copied before
    // release() resets the handle.
    if (contentType)
        c.contentType = contentType;
    c.headers = std::move(t.responseHeaders);
    if (t.overBudget) {
        c.result = HttpResult::DataProcessingError;
        c.error = t.params.budget->refusal();
        c.leftOutBy = t.params.budget;
    } else if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        c.result = HttpResult::DataProcessingError;
        c.error = "Response body larger than the limit of " + std::to_string(t.cap) + " bytes";
    } else if (code != CURLE_OK) {
        c.result = HttpResult::ConnectionError;
        c.error = transportError(code, t.errorBuffer);
    } else if (c.responseCode >= 400) {
        // Of the failures decided here, only this one keeps the body, which may explain the error.
        // A 302 with redirects turned off is below 400 and counts as success.
        c.result = HttpResult::ProtocolError;
        c.error = t.statusLine.empty() ? "HTTP " + std::to_string(c.responseCode) : t.statusLine;
        c.body = std::move(t.body);
    } else {
        c.result = HttpResult::Success;
        c.body = std::move(t.body);
    }
    return c;
}

// Unlocks before posting, since a post can wake a thread that wants the transfers at once. The
// caller must not touch the multi handle after this.
void CurlTransferWorker::deliverReady(std::unique_lock<std::mutex>& multi) {
    std::vector<Completion> ready;
    ready.swap(ready_);
    multi.unlock();
    for (Completion& completion : ready)
        deliver(std::move(completion));
}

void CurlTransferWorker::deliver(Completion completion) {
    queue_.post([completion = std::move(completion)]() mutable {
        const auto state = completion.state.lock();
        // The request was dropped, or it has an outcome already, which a late completion must not
        // overwrite.
        if (!state || state->done)
            return;
        if (completion.leftOutBy)
            completion.leftOutBy->leaveOut(state->url);
        state->done = true;
        state->result = completion.result;
        state->responseCode = completion.responseCode;
        state->error = std::move(completion.error);
        state->body = std::move(completion.body);
        state->contentType = std::move(completion.contentType);
        state->responseHeaders = std::move(completion.headers);
        if (completion.image) {
            // The texture object is made here, where the queue runs the post; the decoder's task
            // only hands over the pixels.
            auto texture = std::make_shared<Texture2D>();
            texture->loadRawData(completion.image->width, completion.image->height,
                                 std::move(completion.image->rgba));
            state->texture = std::move(texture);
        }
        state->textureTooLarge = completion.tooLarge;
        state->pictureWidth = completion.pictureWidth;
        state->pictureHeight = completion.pictureHeight;
        state->audioClip = std::move(completion.clip);
        state->progress->store(1.0f);
        state->abortTransfer = nullptr;
    });
}

}  // namespace korvel
