#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace korvel::server::testing {

// A TCP connection to a loopback server that sends bytes exactly as given, for requests no HTTP
// client would write and for clients that send slowly. The source address may be any loopback
// address (127.0.0.2, ...), so one test can act as many client machines.
class RawConnection {
  public:
    RawConnection(int port, const std::string& sourceAddress = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False when the server has closed the connection.
    bool send(const std::string& bytes);
    // Everything the server sends until it closes the connection or `limit` passes.
    std::string readUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // One HTTP answer with a Content-Length body, or what came before the server closed or
    // `limit` passed.
    std::string readAnswer(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // True when the server closes the connection (or resets it) within `limit`.
    bool closedWithin(std::chrono::milliseconds limit);

  private:
    std::string readWhile(std::chrono::milliseconds limit,
                          const std::function<bool(const std::string&)>& wantMore);

    int fd_ = -1;
};

// The status code of the first HTTP answer in `answer`, 0 when there is none.
int statusOf(const std::string& answer);

}  // namespace korvel::server::testing
