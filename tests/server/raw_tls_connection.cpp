#include "raw_tls_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::server::testing {

RawTlsConnection::RawTlsConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    context_ = SSL_CTX_new(TLS_client_method());
    if (fd_ < 0 || context_ == nullptr ||
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        return;
    }
    SSL* tls = SSL_new(context_);
    if (tls != nullptr && SSL_set_fd(tls, fd_) == 1 && SSL_connect(tls) == 1) {
        tls_ = tls;
    } else {
        SSL_free(tls);
    }
}

RawTlsConnection::~RawTlsConnection() {
    // SSL_free and SSL_CTX_free accept null, so this also works after a failed setup. SSL_set_fd
    // doesn't hand over the descriptor, hence the separate close.
    SSL_free(tls_);
    SSL_CTX_free(context_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawTlsConnection::send(const std::string& bytes) {
    return tls_ != nullptr && SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size())) ==
                                  static_cast<int>(bytes.size());
}

bool RawTlsConnection::closedWithin(std::chrono::milliseconds limit) {
    // Without a session the answer is true at once, so a test should check connected() first.
    if (tls_ == nullptr)
        return true;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char byte = 0;
        if (SSL_read(tls_, &byte, 1) <= 0)
            return true;
    }
}

}  // namespace korvel::server::testing
