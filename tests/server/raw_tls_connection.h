#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <string>

namespace korvel::server::testing {

// A TLS connection to a loopback server that sends bytes exactly as given, for clients that send
// slowly over HTTPS. The server's certificate is not checked: only the server's handling of the
// connection is under test.
class RawTlsConnection {
  public:
    explicit RawTlsConnection(int port);
    ~RawTlsConnection();
    RawTlsConnection(const RawTlsConnection&) = delete;
    RawTlsConnection& operator=(const RawTlsConnection&) = delete;

    // True once the handshake is done.
    bool connected() const { return tls_ != nullptr; }
    // False when the server has closed the connection.
    bool send(const std::string& bytes);
    // True when the server closes the connection (or resets it) within `limit`.
    bool closedWithin(std::chrono::milliseconds limit);

  private:
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* tls_ = nullptr;
};

}  // namespace korvel::server::testing
