#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/server_options.h"

namespace korvel::server {

// The TLS certificate or key given on the command line cannot be loaded.
class TlsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The reference content server: answers every request of the korvel client from a content folder
// and stores what the client sends in the database. Construction opens both and throws
// StorageError or ContentError; run() binds, reports the address and serves until stop(), and
// throws TlsError when the certificate or key cannot be loaded.
class ContentServer {
  public:
    explicit ContentServer(const ServeOptions& options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // onListening receives the address actually bound ("http://127.0.0.1:PORT/"). Returns false
    // when the address cannot be bound.
    bool run(const std::function<void(const std::string&)>& onListening);

    // Safe from another thread; run() returns soon after.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel::server
