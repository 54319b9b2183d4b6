#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace korvel::server::testing {
namespace {

sockaddr_in loopback(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    return result;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& sourceAddress) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    // Port 0 lets the system pick a free source port. The bind must come before the connect, or
    // the system would choose the source address itself.
    const sockaddr_in source = loopback(sourceAddress, 0);
    const sockaddr_in server = loopback("127.0.0.1", port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd_);
        // Marks the object as unconnected and keeps the destructor from closing the same
        // descriptor twice.
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // The kernel may take only part of the bytes, so the loop goes on from `sent`.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::string RawConnection::readUntilClosed(std::chrono::milliseconds limit) {
    return readWhile(limit, [](const std::string&) { return true; });
}

std::string RawConnection::readAnswer(std::chrono::milliseconds limit) {
    return readWhile(limit, [](const std::string& received) {
        const std::size_t headersEnd = received.find("\r\n\r\n");
        if (headersEnd == std::string::npos)
            return true;
        std::string headers = received.substr(0, headersEnd);
        std::transform(headers.begin(), headers.end(), headers.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The leading line break ties the match to the start of a header line. The pattern is 17
        // characters long, so `length + 17` is the first one after the colon, and stoul skips the
        // space there.
        const std::size_t length = headers.find("\r\ncontent-length:");
        const std::size_t body =
            length == std::string::npos ? 0 : std::stoul(headers.substr(length + 17));
        // With headersEnd at 100 and a length of 20, reading goes on until 124 bytes are there:
        // headers, the four-byte blank line, body.
        return received.size() < headersEnd + 4 + body;
    });
}

std::string RawConnection::readWhile(std::chrono::milliseconds limit,
                                     const std::function<bool(const std::string&)>& wantMore) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[16 * 1024];
    while (fd_ >= 0 && wantMore(received)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd entry{fd_, POLLIN, 0};
        // The time left is computed anew in each round, so a server that trickles bytes can't
        // stretch the limit.
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool RawConnection::closedWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd entry{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return false;
        // Data that arrives is thrown away; only an end of stream (0) or an error such as a reset
        // (-1) counts as closed.
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return true;
}

int statusOf(const std::string& answer) {
    constexpr std::string_view kPrefix = "HTTP/1.1 ";
    // Needs at least 12 characters, the 9 of the prefix and 3 digits: "HTTP/1.1 404 Not Found"
    // gives 404.
    if (answer.size() < kPrefix.size() + 3 || !answer.starts_with(kPrefix))
        return 0;
    return std::stoi(answer.substr(kPrefix.size(), 3));
}

}  // namespace korvel::server::testing
