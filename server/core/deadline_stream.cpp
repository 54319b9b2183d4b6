#include "core/deadline_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace korvel::server {
namespace {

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

DeadlineStream::DeadlineStream(socket_t sock, std::chrono::milliseconds stalledWrite)
    : sock_(sock), stalledWrite_(stalledWrite), readDeadline_(Clock::now()) {}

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

DeadlineStream::Arrival DeadlineStream::waitForRequest(std::chrono::milliseconds timeout) const {
    if (begin_ < end_)
        return Arrival::Data;
    if (!waitFor(POLLIN, Clock::now() + timeout))
        return Arrival::Nothing;
    char byte = 0;
    // Readable with nothing to read is the peer's close.
    return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? Arrival::Data
                                                                : Arrival::PeerClosed;
}

bool DeadlineStream::is_readable() const {
    if (begin_ < end_ || waitFor(POLLIN, readDeadline_))
        return true;
    missedDeadline_ = true;
    return false;
}

bool DeadlineStream::is_writable() const {
    return waitFor(POLLOUT, Clock::now() + stalledWrite_);
}

ssize_t DeadlineStream::read(char* ptr, std::size_t size) {
    if (begin_ == end_) {
        if (!is_readable())
            return -1;
        ssize_t got = 0;
        do {
            got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        } while (got < 0 && errno == EINTR);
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
    if (!is_writable())
        return -1;
    ssize_t sent = 0;
    do {
        sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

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
