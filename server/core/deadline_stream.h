#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>

namespace korvel::server {

// A TCP connection, plain or TLS, as httplib reads and writes it, where every read must be done
// before the deadline of the request's current part (its headers, then its body) instead of
// merely within a per-read timeout, so a client that trickles bytes is cut off all the same.
class DeadlineStream : public httplib::Stream {
  public:
    using Clock = std::chrono::steady_clock;

    // With `tls`, the connection speaks TLS through it (the stream does not own it) and the
    // socket is switched to non-blocking, so that no read or write waits past its deadline.
    DeadlineStream(socket_t sock, std::chrono::milliseconds stalledWrite, SSL* tls = nullptr);

    // The TLS handshake, done by the read deadline; true when it succeeded.
    bool acceptTls();

    // Reads must be done by this time point.
    void setReadDeadline(Clock::time_point deadline) { readDeadline_ = deadline; }
    // True once a read ran into its deadline: what follows on the connection cannot be trusted
    // to start a request.
    bool missedDeadline() const { return missedDeadline_; }
    enum class Arrival { Data, Nothing, PeerClosed };
    // Waits up to timeout for the next request's first bytes.
    Arrival waitForRequest(std::chrono::milliseconds timeout) const;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

  private:
    // Polls for events until the deadline; true when they came.
    bool waitFor(short events, Clock::time_point deadline) const;
    // Waits for what TLS wants after a call that returned `result`; false on an error or past
    // the deadline.
    bool waitForTls(int result, Clock::time_point deadline) const;
    ssize_t receive();

    socket_t sock_;
    SSL* tls_;
    std::chrono::milliseconds stalledWrite_;
    Clock::time_point readDeadline_;
    mutable bool missedDeadline_ = false;
    // httplib reads request lines a byte at a time: reads are served from this buffer.
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace korvel::server
