#include "core/guarded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/deadline_stream.h"

namespace korvel::server {
namespace {

struct ServingState {
    DeadlineStream* stream = nullptr;
    std::chrono::milliseconds body{0};
};

thread_local ServingState serving;

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits)
    : limits_(limits), quota_(limits.perAddress) {}

void GuardedServer::startBodyDeadline() {
    if (serving.stream != nullptr)
        serving.stream->setReadDeadline(DeadlineStream::Clock::now() + serving.body);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string address;
    int port = 0;
    DeadlineStream(sock, limits_.stalledWrite).get_remote_ip_and_port(address, port);
    if (quota_.acquire(address)) {
        serveConnection(sock);
        quota_.release(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

bool GuardedServer::awaitRequest(const DeadlineStream& stream) const {
    // In short steps, so that a stopping server does not wait out every idle connection.
    constexpr std::chrono::milliseconds kStep{200};
    const auto end = DeadlineStream::Clock::now() + limits_.idleKeepAlive;
    while (is_running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - DeadlineStream::Clock::now());
        if (left.count() <= 0)
            return false;
        switch (stream.waitForRequest(std::min(left, kStep))) {
            case DeadlineStream::Arrival::Data:
                return true;
            case DeadlineStream::Arrival::PeerClosed:
                return false;
            case DeadlineStream::Arrival::Nothing:
                break;
        }
    }
    return false;
}

void GuardedServer::serveConnection(socket_t sock) {
    DeadlineStream stream(sock, limits_.stalledWrite);
    serving = ServingState{&stream, limits_.body};
    for (std::size_t served = 0; served < limits_.requestsPerConnection && is_running(); ++served) {
        if (!awaitRequest(stream))
            break;
        stream.setReadDeadline(DeadlineStream::Clock::now() + limits_.headers);
        bool closed = false;
        const bool last = served + 1 == limits_.requestsPerConnection;
        if (!process_request(stream, last, closed, [](httplib::Request&) {}) || closed ||
            stream.missedDeadline()) {
            break;
        }
    }
    serving = ServingState{};
}

}  // namespace korvel::server
