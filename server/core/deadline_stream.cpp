/*
 * Reads and writes one client socket, plain or TLS, with an absolute deadline for reads and a
 * limited wait for stalled writes. The constructor sets the read deadline to the current time, so
 * setReadDeadline has to come before the handshake or a read. Bytes already buffered here or
 * decrypted by OpenSSL are looked for before polling, since poll cannot see them. TLS paths try
 * the OpenSSL call first and poll for what it asks; plain paths poll first.
 */
#include "core/deadline_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace korvel::server {
namespace {

// For an address family other than IPv4 or IPv6, ip becomes empty and port keeps its value.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

DeadlineStream::DeadlineStream(socket_t sock, std::chrono::milliseconds stalledWrite, SSL* tls)
    : sock_(sock), tls_(tls), stalledWrite_(stalledWrite), readDeadline_(Clock::now()) {
    if (tls_ != nullptr) {
        ::fcntl(sock_, F_SETFL, ::fcntl(sock_, F_GETFL) | O_NONBLOCK);
        // A write retried after the socket was full may come from another buffer address.
        SSL_set_mode(tls_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
}

// A TLS read may need the socket writable and a write may need it readable, so the direction comes
// from OpenSSL, not from the caller's operation.
bool DeadlineStream::waitForTls(int result, Clock::time_point deadline) const {
    switch (SSL_get_error(tls_, result)) {
        case SSL_ERROR_WANT_READ:
            return waitFor(POLLIN, deadline);
        case SSL_ERROR_WANT_WRITE:
            return waitFor(POLLOUT, deadline);
        default:
            return false;
    }
}

bool DeadlineStream::acceptTls() {
    for (;;) {
        // SSL_get_error also looks at the thread's error queue. An old entry left there could make
        // a plain "want read" look like a failure.
        ERR_clear_error();
        const int result = SSL_accept(tls_);
        if (result == 1)
            return true;
        if (!waitForTls(result, readDeadline_))
            return false;
    }
}

// The remaining time is computed again after a signal interrupts poll, so signals cannot extend
// the deadline. Less than one millisecond left truncates to 0 and counts as expired. The cap keeps
// the timeout within poll's int.
bool DeadlineStream::waitFor(short events, Clock::time_point deadline) const {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{sock_, events, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Bytes of a following request may already have arrived with the previous one; polling the socket
// first would miss them.
DeadlineStream::Arrival DeadlineStream::waitForRequest(std::chrono::milliseconds timeout) const {
    if (begin_ < end_ || (tls_ != nullptr && SSL_pending(tls_) > 0))
        return Arrival::Data;
    if (!waitFor(POLLIN, Clock::now() + timeout))
        return Arrival::Nothing;
    char byte = 0;
    // Readable with nothing to read is the peer's close.
    return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? Arrival::Data
                                                                : Arrival::PeerClosed;
}

bool DeadlineStream::is_readable() const {
    if (begin_ < end_ || (tls_ != nullptr && SSL_pending(tls_) > 0) ||
        waitFor(POLLIN, readDeadline_)) {
        return true;
    }
    missedDeadline_ = true;
    return false;
}

bool DeadlineStream::is_writable() const {
    return waitFor(POLLOUT, Clock::now() + stalledWrite_);
}

// Returns the number of bytes put at the start of buffer_, 0 when the peer closed, and -1 on
// failure. It overwrites the buffer, so read() calls it only when nothing is left there.
ssize_t DeadlineStream::receive() {
    if (tls_ == nullptr) {
        if (!is_readable())
            return -1;
        ssize_t got = 0;
        do {
            got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        } while (got < 0 && errno == EINTR);
        return got;
    }
    // Readable bytes may be only part of a TLS record: wait on, within the same deadline.
    for (;;) {
        ERR_clear_error();
        const int got = SSL_read(tls_, buffer_.data(), static_cast<int>(buffer_.size()));
        if (got > 0)
            return got;
        // The peer ended the TLS session properly, which is reported as end of stream, like a recv
        // of 0.
        if (SSL_get_error(tls_, got) == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (!waitForTls(got, readDeadline_)) {
            missedDeadline_ = true;
            return -1;
        }
    }
}

// If 300 bytes arrive and the caller asks for 1, begin_ becomes 1 and end_ 300; the next 299
// single-byte reads need no system call. A request larger than what is buffered returns just the
// buffered part.
ssize_t DeadlineStream::read(char* ptr, std::size_t size) {
    if (begin_ == end_) {
        const ssize_t got = receive();
        if (got <= 0)
            return got;
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    const std::size_t taken = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, taken);
    begin_ += taken;
    return static_cast<ssize_t>(taken);
}

ssize_t DeadlineStream::write(const char* ptr, std::size_t size) {
    if (tls_ != nullptr && size == 0)
        return 0;
    if (tls_ != nullptr) {
        // Set once, outside the loop, so repeated waits for the same write share one time limit.
        const auto deadline = Clock::now() + stalledWrite_;
        for (;;) {
            ERR_clear_error();
            const int sent = SSL_write(tls_, ptr, static_cast<int>(size));
            if (sent > 0)
                return sent;
            if (!waitForTls(sent, deadline))
                return -1;
        }
    }
    if (!is_writable())
        return -1;
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which would end the process by default. The count may be less than size.
        sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// When the socket has no peer address to give, ip and port are left untouched.
void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, ip, port);
}

}  // namespace korvel::server
