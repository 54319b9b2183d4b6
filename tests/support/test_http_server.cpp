/*
 * Runs a cpp-httplib server on its own thread and sends every GET, POST, PUT and DELETE through
 * Impl::answer, which records the request, picks a rule and writes the reply. Worker threads and
 * the test share the rules, the recordings and the hold state under one mutex, and one condition
 * variable signals changes to the recordings and the hold state. A held answer blocks its worker
 * until the released flag is set, and nothing clears that flag again, so a server can hold answers
 * only until its first release.
 */
#include "support/test_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/self_signed_certificate.h"

namespace korvel::testing {

namespace {

// The four-iterator std::equal also compares lengths, so "Host" and "Hosts" differ. The casts
// matter because std::tolower is undefined for negative char values.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Copies everything out of the httplib request, so the record stays valid after the exchange. A
// repeated header gives one entry per occurrence.
RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    r.body = req.body;
    for (const auto& [name, value] : req.headers)
        r.headers.emplace_back(name, value);
    for (const auto& [name, file] : req.files) {
        r.parts.push_back({file.name, file.filename, file.content_type, file.content});
    }
    return r;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameNameIgnoringCase(key, name))
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return sameNameIgnoringCase(h.first, name); });
}

// The pointer refers into `parts`, so it lives no longer than this record. requests() returns
// copies: keep that copy in a variable before taking a part from it.
const RecordedPart* RecordedRequest::part(std::string_view name) const {
    for (const auto& p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

struct TestHttpServer::Impl {
    std::filesystem::path certificateFolder;
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    CannedResponse fallback{404, "Not Found"};
    std::vector<RecordedRequest> received;
    // Number of workers now inside waitForRelease(). It falls again after the release, so it is
    // not a running total.
    std::size_t held = 0;
    bool released = false;

    // The count rises before the wait, so waitForHeld() can see this worker. Once `released` is
    // set, the wait returns at once.
    void waitForRelease() {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        --held;
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest request = record(req);
        Handler handler;
        CannedResponse response;
        {
            // The exact target is tried before the bare path: a rule for "/a" also answers
            // "/a?x=1", unless "/a?x=1" has a rule of its own.
            std::lock_guard lock(mutex);
            received.push_back(request);
            auto it = handlers.find({request.method, request.target});
            if (it == handlers.end())
                it = handlers.find({request.method, request.path});
            if (it != handlers.end()) {
                // The handler is copied here and called after the lock is gone. It may therefore
                // use the server's own methods, which lock the same non-recursive mutex, and a
                // slow handler does not block other requests.
                handler = it->second;
            } else {
                response = fallback;
            }
        }
        // Waiters wake before the handler runs, so waitForRequests() means received, not answered.
        changed.notify_all();
        if (handler)
            response = handler(request);
        if (response.hold)
            waitForRelease();
        res.status = response.status;
        for (const auto& [name, value] : response.headers)
            res.set_header(name, value);
        if (response.holdAfterBytes > 0) {
            // httplib calls the provider after answer() has returned, so the lambda must share
            // ownership of the body.
            auto body = std::make_shared<std::string>(std::move(response.body));
            // With a body of 10 bytes and holdAfterBytes 4, the first call writes bytes 0 to 3,
            // and the next, at offset 4, waits and then writes the other 6. The minimum keeps the
            // first write inside a shorter body.
            const std::size_t pauseAt = std::min(response.holdAfterBytes, body->size());
            res.set_content_provider(
                body->size(), response.contentType,
                [this, body, pauseAt](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write(body->data(), pauseAt);
                    waitForRelease();
                    return sink.write(body->data() + offset, body->size() - offset);
                });
            return;
        }
        if (response.chunkSize == 0) {
            res.set_content(response.body, response.contentType);
            return;
        }
        auto body = std::make_shared<std::string>(std::move(response.body));
        const std::size_t chunk = response.chunkSize;
        res.set_chunked_content_provider(
            response.contentType, [body, chunk](std::size_t offset, httplib::DataSink& sink) {
                // A body of 10 bytes with chunkSize 4 goes out as 4, 4 and 2 bytes; the call at
                // offset 10 then ends the chunked stream.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min(chunk, body->size() - offset);
                return sink.write(body->data() + offset, n);
            });
    }
};

TestHttpServer::TestHttpServer(Transport transport) : impl_(std::make_unique<Impl>()) {
    if (transport == Transport::UntrustedTls) {
        std::string folder =
            (std::filesystem::temp_directory_path() / "korvel-tls-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so `folder` holds the real name afterwards.
        if (!::mkdtemp(folder.data()))
            throw std::runtime_error("TestHttpServer: cannot create a certificate folder");
        impl_->certificateFolder = folder;
        const SelfSignedCertificate certificate(impl_->certificateFolder);
        impl_->server = std::make_unique<httplib::SSLServer>(certificate.certificateFile.c_str(),
                                                             certificate.keyFile.c_str());
        impl_->tls = true;
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto& server = *impl_->server;
    // Each held answer occupies one of these 32 threads, which limits how many can be held at the
    // same time. The server takes ownership of the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_keep_alive_max_count(1'000'000);
    server.set_keep_alive_timeout(2);
    // Headers and body go out in separate writes; without this each answer waits for an ACK.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(std::size_t{64} << 20);
    const auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->answer(req, res);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    // Binding before the thread starts makes the port known when the constructor returns.
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0)
        throw std::runtime_error("TestHttpServer: cannot bind 127.0.0.1");
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() has no effect on a server that is not yet running, so without this wait an early
    // destructor could hang in join().
    while (!server.is_running())
        std::this_thread::yield();
}

// Held workers must be released first: the listening thread waits for its workers when it ends, so
// join() would otherwise never return. Only then can the certificate folder go; errors in removing
// it are ignored.
TestHttpServer::~TestHttpServer() {
    releaseHeld();
    impl_->server->stop();
    impl_->thread.join();
    if (!impl_->certificateFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(impl_->certificateFolder, ec);
    }
}

int TestHttpServer::port() const {
    return impl_->port;
}

std::string TestHttpServer::baseUrl() const {
    return std::string(impl_->tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

// baseUrl() already ends in a slash, so "/a" and "a" give the same URL.
std::string TestHttpServer::url(std::string_view target) const {
    if (target.starts_with('/'))
        target.remove_prefix(1);
    return baseUrl() + std::string(target);
}

void TestHttpServer::setResponse(std::string method, std::string target, CannedResponse response) {
    setHandler(std::move(method), std::move(target),
               [response = std::move(response)](const RecordedRequest&) { return response; });
}

// Request targets start with a slash, so "a" is stored as "/a" and an empty target as "/". A
// second rule for the same method and target replaces the first.
void TestHttpServer::setHandler(std::string method, std::string target, Handler handler) {
    if (!target.starts_with('/'))
        target.insert(0, "/");
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[{std::move(method), std::move(target)}] = std::move(handler);
}

void TestHttpServer::setDefaultResponse(CannedResponse response) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(response);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t TestHttpServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

// Counts all requests since the server started, including those from before the call. Returns
// false on timeout.
bool TestHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

bool TestHttpServer::waitForHeld(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->held >= count; });
}

void TestHttpServer::releaseHeld() {
    {
        // Setting the flag under the mutex keeps a worker from missing the notification between
        // its check and its sleep.
        std::lock_guard lock(impl_->mutex);
        impl_->released = true;
    }
    impl_->changed.notify_all();
}

}  // namespace korvel::testing
