#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::testing {

// One part of a multipart/form-data body as the server received it.
struct RecordedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path, without the query
    std::string target;  // path and query exactly as sent, e.g. "/index.php?/WSC/get_content/1/"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<RecordedPart> parts;

    // Value of the first header named `name` (any case), empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // First form part named `name`, or null.
    const RecordedPart* part(std::string_view name) const;
};

// A canned answer.
struct CannedResponse {
    CannedResponse(int status_ = 200, std::string body_ = {},
                   std::string contentType_ = "text/plain",
                   std::vector<std::pair<std::string, std::string>> headers_ = {})
        : status(status_),
          body(std::move(body_)),
          contentType(std::move(contentType_)),
          headers(std::move(headers_)) {}

    int status;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent without Content-Length, in chunks of this many bytes (0: in one piece).
    std::size_t chunkSize = 0;
    // The answer waits until `releaseHeld()` (or the server stops).
    bool hold = false;
    // With a Content-Length, only this many bytes are sent before the answer waits for
    // `releaseHeld()` (0: no pause).
    std::size_t holdAfterBytes = 0;
};

// In-process HTTP server on 127.0.0.1 with a free port, for tests of everything that speaks
// HTTP. It records every request and answers with canned responses; unknown targets get 404.
class TestHttpServer {
  public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    enum class Transport {
        Plain,
        // HTTPS with a self-signed certificate for 127.0.0.1, which no client trusts.
        UntrustedTls,
    };

    explicit TestHttpServer(Transport transport = Transport::Plain);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/" ("https://" with TLS)
    std::string baseUrl() const;
    // baseUrl() followed by `target` without its leading "/".
    std::string url(std::string_view target) const;

    // Answers `method` requests whose target (path and query) is exactly `target`; when no
    // target matches, a rule for the bare path applies.
    void setResponse(std::string method, std::string target, CannedResponse response);
    void setHandler(std::string method, std::string target, Handler handler);
    void setDefaultResponse(CannedResponse response);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits (bounded) until at least `count` requests were received.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits (bounded) until `count` held answers are waiting.
    bool waitForHeld(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Lets every held answer go, and the ones held later too.
    void releaseHeld();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel::testing
